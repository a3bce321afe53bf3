/*
 * Compares the key an SSH server shows with the keys kept in a known_hosts file, and appends new
 * ones. Each lookup goes through find, which reads the file afresh, so an edit made by hand counts
 * at once. check turns what find returns into a verdict, and add writes a line in the form find
 * looks for.
 */
#include "core/ssh/KnownHosts.h"

#include "core/files/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString KnownHosts::hostPattern(const QString &host, int port)
{
    return QStringLiteral("[%1]:%2").arg(host.trimmed().toLower()).arg(port);
}

QString KnownHosts::fingerprint(const QByteArray &key)
{
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

namespace {

// Whether a line's host list (OpenSSH's comma-separated form) names host and
// port; OpenSSH writes the usual port 22 without brackets.
bool namesHost(const QByteArray &hosts, const QByteArray &pattern, const QByteArray &plainHost, int port)
{
    // With example.org and port 22, both "[example.org]:22" and "example.org" match; with port
    // 2222 only "[example.org]:2222" does.
    for (const QByteArray &entry : hosts.split(','))
        if (entry.toLower() == pattern || (port == 22 && entry.toLower() == plainHost))
            return true;
    return false;
}

} // namespace

KnownHosts::Record KnownHosts::find(const QString &host, int port, const QByteArray &key) const
{
    Record r;
    QFile f(m_path);
    // A missing file leaves the record empty but readable, so check answers Unknown, not
    // Unreadable.
    if (!f.exists())
        return r;
    if (!f.open(QIODevice::ReadOnly)) {
        r.readable = false;
        return r;
    }
    const QByteArray pattern = hostPattern(host, port).toUtf8();
    const QByteArray plainHost = host.trimmed().toLower().toUtf8();
    // The count goes up on skipped lines too, so r.line is the line's true place in the file.
    for (int number = 1; !f.atEnd(); ++number) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QList<QByteArray> parts = line.simplified().split(' ');
        QByteArray marker;
        if (parts.first().startsWith('@'))
            marker = parts.takeFirst();
        // A certificate authority's key vouches for certificates, which the
        // program does not check: it is no server's own key.
        if (marker == "@cert-authority" || parts.size() < 3)
            continue;
        const QByteArray lineKey = QByteArray::fromBase64(parts[2]);
        // A revoked key is refused for every server that shows it.
        if (marker == "@revoked") {
            if (!key.isEmpty() && lineKey == key)
                r.revoked = true;
            continue;
        }
        // The first record for the host wins, yet the loop reads on to the end: a @revoked line
        // further down must still be seen.
        if (!marker.isEmpty() || r.found || !namesHost(parts[0], pattern, plainHost, port))
            continue;
        r.found = true;
        r.line = number;
        r.type = QString::fromLatin1(parts[1]);
        r.key = lineKey;
    }
    return r;
}

QString KnownHosts::recordedType(const QString &host, int port) const { return find(host, port).type; }

QByteArray KnownHosts::recordedKey(const QString &host, int port) const { return find(host, port).key; }

int KnownHosts::recordLine(const QString &host, int port) const { return find(host, port).line; }

KnownHosts::Match KnownHosts::check(const QString &host, int port, const QString &keyType, const QByteArray &key) const
{
    const Record r = find(host, port, key);
    if (!r.readable)
        return Match::Unreadable;
    if (r.revoked)
        return Match::Revoked;
    if (!r.found)
        return Match::Unknown;
    // An empty key never passes as Known, even where the recorded Base64 decodes to nothing as
    // well.
    return r.type == keyType && r.key == key && !key.isEmpty() ? Match::Known : Match::Changed;
}

bool KnownHosts::add(const QString &host, int port, const QString &keyType, const QByteArray &key)
{
    m_error.clear();
    QByteArray content;
    {
        QFile old(m_path);
        if (old.exists()) {
            if (!old.open(QIODevice::ReadOnly)) {
                m_error = old.errorString();
                return false;
            }
            content = old.readAll();
            // Without this line break the new record would run on from an unfinished last line.
            if (!content.isEmpty() && !content.endsWith('\n'))
                content += '\n';
        }
    }
    // find takes the first match, so a new line for a host already on record takes effect only
    // once the older one, which recordLine locates, is deleted.
    content += hostPattern(host, port).toUtf8() + ' ' + keyType.toLatin1() + ' ' + key.toBase64() + '\n';
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A full disk must not leave a cut file, which would forget every key.
    m_error = writeFileAtomically(m_path, content);
    return m_error.isEmpty();
}
