#pragma once
// The TLS certificates of MySQL servers that the user accepted, one line per
// server and port in a file of their own beside the known SSH hosts, in the
// same form ("[host]:port x509 base64-DER"): the whole certificate is kept and
// compared.

#include "core/ssh/KnownHosts.h"

#include <QByteArray>
#include <QString>

class ServerCertificates {
public:
    explicit ServerCertificates(QString path) : m_record(std::move(path)) {}
    QString path() const { return m_record.path(); }

    /// The certificate (DER) accepted for host and port; empty when none.
    QByteArray accepted(const QString &host, int port) const;
    /// Whether the file can be read (a missing one can).
    bool readable() const;
    /// The number of the file's line (from 1) that holds host and port; 0 when none.
    int recordLine(const QString &host, int port) const { return m_record.recordLine(host, port); }
    /// Records the certificate for host and port; false with error() when the
    /// file cannot be written.
    bool accept(const QString &host, int port, const QByteArray &der) { return m_record.add(host, port, type(), der); }
    QString error() const { return m_record.error(); }

    /// The file that belongs to a known-hosts file: beside it.
    static QString fileBeside(const QString &knownHostsFile);

private:
    static QString type() { return QStringLiteral("x509"); }
    KnownHosts m_record;
};
