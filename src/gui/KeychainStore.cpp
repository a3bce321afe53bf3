#include "gui/KeychainStore.h"

#include "core/texts/AppTexts.h"

#include <qt6keychain/keychain.h>

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

namespace {

// A store that never answers (a stopped service, a prompt nobody sees) must not
// hold up the program: after this long the secret counts as not kept, and the
// store is not asked again this run.
constexpr int kJobTimeoutMs = KeychainStore::kAnswerWaitSeconds * 1000;

// Whether the Secret Service's default collection, where the secrets are
// kept, is locked: a read then finds nothing, as if nothing were kept.
bool defaultCollectionLocked()
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"),
                              QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    if (!collection.isValid())
        return false;
    collection.setTimeout(kJobTimeoutMs);
    const QDBusReply<QDBusVariant> locked = collection.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    return locked.isValid() && locked.value().variant().toBool();
}

// Runs job to its end and maps its outcome.
PasswordStore::Result runJob(QKeychain::Job *job, QString *lastError)
{
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        finished = true;
        error = j->error();
        errorText = j->errorString();
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished) {
        *lastError = AppTexts::ltPrefsStoreSilent();
        return PasswordStore::Result::NoAnswer;
    }
    switch (error) {
    case QKeychain::NoError:
        return PasswordStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return PasswordStore::Result::NotFound;
    default:
        *lastError = errorText;
        return PasswordStore::Result::Unavailable;
    }
}

} // namespace

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

PasswordStore::Result KeychainStore::read(const QString &account, QString *secret)
{
    if (m_silent)
        return Result::NoAnswer;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    job->setInsecureFallback(false);
    QString text;
    QObject guard; // drops the connection should the job outlive this call
    QObject::connect(job, &QKeychain::Job::finished, &guard, [&text](QKeychain::Job *j) {
        text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
    });
    const Result r = heard(runJob(job, &m_lastError));
    if (r == Result::Ok && secret)
        *secret = text;
    if (r == Result::NotFound && defaultCollectionLocked())
        return Result::Locked;
    return r;
}

PasswordStore::Result KeychainStore::heard(Result r)
{
    m_silent = r == Result::NoAnswer;
    return r;
}

PasswordStore::Result KeychainStore::write(const QString &account, const QString &secret)
{
    if (m_silent)
        return Result::NoAnswer;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setInsecureFallback(false);
    job->setTextData(secret);
    return heard(runJob(job, &m_lastError));
}

PasswordStore::Result KeychainStore::remove(const QString &account)
{
    if (m_silent)
        return Result::NoAnswer;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    job->setInsecureFallback(false);
    const Result r = heard(runJob(job, &m_lastError));
    // Removing what is not there leaves the store as wanted.
    return r == Result::NotFound ? Result::Ok : r;
}
