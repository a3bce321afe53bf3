/*
 * Lookups go through the KnownHosts record; readability is tested apart, on the file itself.
 */
#include "core/export/ServerCertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray ServerCertificates::accepted(const QString &host, int port) const
{
    // An entry recorded under another type than x509 counts as no certificate.
    return m_record.recordedType(host, port) == type() ? m_record.recordedKey(host, port) : QByteArray();
}

bool ServerCertificates::readable() const
{
    // Really opens the file to find out; the destructor closes it again.
    QFile f(path());
    return !f.exists() || f.open(QIODevice::ReadOnly);
}

QString ServerCertificates::fileBeside(const QString &knownHostsFile)
{
    return QFileInfo(knownHostsFile).absoluteDir().filePath(QStringLiteral("dlpro-mysql-certs"));
}
