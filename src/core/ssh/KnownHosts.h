#pragma once
// The program's own record of SSH host keys, one line per server and port in
// the known_hosts form ("[host]:port type base64-key"). Lines in OpenSSH's
// other forms are read too: a comma-separated host list, a plain host for
// port 22, a "@revoked" key (refused) and "@cert-authority" lines (skipped). A server's whole key
// is compared, never a hash of part of it.

#include <QByteArray>
#include <QString>

class KnownHosts {
public:
    /// Revoked: the file marks the server's key "@revoked".
    enum class Match { Known, Unknown, Changed, Unreadable, Revoked };

    explicit KnownHosts(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    /// How a server's key compares with the record for host and port. A record
    /// of another key type counts as changed: the server must show the key on record.
    Match check(const QString &host, int port, const QString &keyType, const QByteArray &key) const;
    /// The key type on record for host and port, empty when none.
    QString recordedType(const QString &host, int port) const;
    /// The key on record for host and port, empty when none.
    QByteArray recordedKey(const QString &host, int port) const;
    /// The number of the file's line (from 1) that holds the record for host
    /// and port, the one to delete when the key was replaced; 0 when none.
    int recordLine(const QString &host, int port) const;
    /// Records the key for host and port (replacing no other line); false with
    /// error() when the file cannot be written.
    bool add(const QString &host, int port, const QString &keyType, const QByteArray &key);
    QString error() const { return m_error; }

    /// The OpenSSH form of a key's fingerprint: "SHA256:" and the unpadded
    /// Base64 of the key blob's SHA-256.
    static QString fingerprint(const QByteArray &key);
    /// The name a record is kept under: "[host]:port" (host in lower case).
    static QString hostPattern(const QString &host, int port);

private:
    struct Record {
        QString type;
        QByteArray key;
        int line = 0;
        bool found = false;
        bool readable = true;
        /// The key asked about is marked revoked.
        bool revoked = false;
    };
    /// The first record for host and port; whether key is revoked.
    Record find(const QString &host, int port, const QByteArray &key = {}) const;

    QString m_path;
    QString m_error;
};
