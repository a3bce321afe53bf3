#pragma once
// The start-up version check: one HTTPS POST to the version file, whose reply is
// a short script text holding the newest version and an optional note, each
// between fixed markers. The reply is only searched as text, never run.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace VersionReply {

/// The version text between "ite('v" and the next "');", empty when either
/// marker is missing.
QString versionText(const QString &reply);
/// The note between "ite(" plus a double quote and the next double quote plus
/// ");", empty when either marker is missing.
QString note(const QString &reply);
/// The number a version text begins with, times ten; 0 when it begins with no number.
double offeredVersion(const QString &versionText);
/// The question to ask for this reply, or an empty text when nothing newer than
/// appVersion is offered. newVersionText is the text with its "%v" placeholder.
QString question(const QString &reply, int appVersion, const QString &newVersionText);

} // namespace VersionReply

/// One run of the check: start() sends the request; finished() comes once, with
/// the reply text when one arrived in time over a verified connection.
class VersionCheck : public QObject {
    Q_OBJECT
public:
    /// Longest wait for the whole reply.
    static constexpr int timeoutMs = 5000;

    explicit VersionCheck(QObject *parent = nullptr);
    ~VersionCheck() override;

    /// Only https addresses are asked; any other ends the check at once.
    void setUrl(const QUrl &url) { m_url = url; }
    /// When not empty, only these certificates are trusted instead of the system's.
    void setCaCertificates(const QList<QSslCertificate> &certs) { m_caCertificates = certs; }
    void start();

signals:
    void finished(bool ok, const QString &reply);

private:
    void done(bool ok, const QString &reply);

    QUrl m_url;
    QList<QSslCertificate> m_caCertificates;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
};
