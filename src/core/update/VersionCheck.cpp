#include "core/update/VersionCheck.h"

#include "core/settings/LeadingNumber.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace VersionReply {

namespace {

QString between(const QString &reply, QStringView open, QStringView close)
{
    const qsizetype i = reply.indexOf(open);
    if (i < 0)
        return {};
    const qsizetype from = i + open.size();
    const qsizetype j = reply.indexOf(close, from);
    if (j < 0)
        return {};
    return reply.mid(from, j - from);
}

} // namespace

QString versionText(const QString &reply) { return between(reply, u"ite('v", u"');"); }

QString note(const QString &reply) { return between(reply, u"ite(\"", u"\");"); }

double offeredVersion(const QString &text)
{
    // Digits with at most one decimal point, after any white space; no sign.
    return leadingValue(text, {.blanks = NumberForm::Blanks::AnyWhiteSpace, .sign = false, .exponent = false}) * 10;
}

QString question(const QString &reply, int appVersion, const QString &newVersionText)
{
    const QString version = versionText(reply);
    if (!(offeredVersion(version) > double(appVersion)))
        return {};
    QString q = newVersionText;
    q.replace(QStringLiteral("%v"), version);
    const QString n = note(reply);
    if (n.size() > 5 && appVersion < 100)
        q += QChar(13) + n;
    return q;
}

} // namespace VersionReply

VersionCheck::VersionCheck(QObject *parent) : QObject(parent) {}

VersionCheck::~VersionCheck()
{
    // A check cut short by the end of its owner reports nothing.
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void VersionCheck::start()
{
    if (m_url.scheme() != u"https" || !m_url.isValid()) {
        QTimer::singleShot(0, this, [this] { done(false, {}); });
        return;
    }
    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setTransferTimeout(timeoutMs);
    // Never follow a redirect to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_caCertificates.isEmpty())
        ssl.setCaCertificates(m_caCertificates);
    request.setSslConfiguration(ssl);

    m_reply = m_manager->sendCustomRequest(request, "POST");
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply *r = m_reply;
        if (!r)
            return;
        // Only the reply's text counts, not its status; a reply cut short by the
        // time-out or a failed connection counts as none.
        const auto error = r->error();
        const bool ok = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                        && error != QNetworkReply::OperationCanceledError
                        && error != QNetworkReply::TimeoutError;
        const QString text = ok ? QString::fromUtf8(r->readAll()) : QString();
        r->deleteLater();
        done(ok, text);
    });
    // The transfer time-out only measures silence; this bounds the whole check.
    QTimer::singleShot(timeoutMs, this, [this] {
        if (m_reply && !m_done)
            m_reply->abort(); // finishes the reply with an error
    });
}

void VersionCheck::done(bool ok, const QString &reply)
{
    if (m_done)
        return;
    m_done = true;
    emit finished(ok, reply);
}
