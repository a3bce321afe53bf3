/*
 * Carries one SSH connection from the TCP connect to the goodbye, with one mutex guarding the
 * libssh2 session and its socket. The steps build on each other: connect() opens the socket and
 * creates the session, handshake() agrees on the keys and keeps the host key, then authMethods()
 * and loginPassword() log the user in. A failed handshake or login records its error and leaves
 * the session open, so closing it is up to disconnect() or the next connect(). withSession() lends
 * the handle and socket to other code under the same mutex.
 */
#include "core/ssh/SshSession.h"

#include <libssh2.h>

#include <QElapsedTimer>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void initLibssh2Once()
{
    // libssh2_init() sets up global state and must not run in two threads at once; a second caller
    // waits in call_once until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

// Connects one address without blocking longer than timeoutMs.
SshSession::ConnectResult connectAddress(const addrinfo *ai, int timeoutMs, int *fdOut)
{
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0)
        return SshSession::ConnectResult::Failed;
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
        // A non-blocking connect ends with the socket becoming writable, on failure as well as on
        // success. So poll() supplies the time limit, and SO_ERROR below tells the two apart.
        pollfd p{fd, POLLOUT, 0};
        do
            rc = ::poll(&p, 1, timeoutMs);
        while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            ::close(fd);
            return SshSession::ConnectResult::TimedOut;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno ? errno : EIO;
        rc = err ? -1 : 0;
        // Puts the result where an immediate connect() failure leaves it, so the branch below can
        // read errno in both cases.
        errno = err;
    }
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return err == ECONNREFUSED ? SshSession::ConnectResult::Refused : SshSession::ConnectResult::Failed;
    }
    // libssh2 works on a blocking socket and keeps its own time limit.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // MySQL's small requests and answers must not wait for Nagle through the tunnel.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *fdOut = fd;
    return SshSession::ConnectResult::Connected;
}

QString keyTypeName(const QByteArray &blob)
{
    // The blob starts with its own type name as an SSH string.
    if (blob.size() < 4)
        return QString();
    const quint32 n = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16)
        | (quint32(uchar(blob[2])) << 8) | quint32(uchar(blob[3]));
    // A length that is zero, over 64 or beyond the blob gives an empty name instead of a read past
    // the end. For ssh-ed25519 the first four bytes are 0, 0, 0, 11, so the blob must hold at
    // least 15 bytes.
    if (n == 0 || n > 64 || qsizetype(n) + 4 > blob.size())
        return QString();
    return QString::fromLatin1(blob.mid(4, qsizetype(n)));
}

} // namespace

SshSession::SshSession() { initLibssh2Once(); }

SshSession::~SshSession() { disconnect(); }

SshSession::ConnectResult SshSession::connect(const QString &host, int port, int timeoutMs)
{
    // Comes before the lock, since disconnect() takes the same non-recursive mutex.
    disconnect();
    std::lock_guard lock(m_mutex);
    // At least 1, because libssh2 takes a timeout of 0 as no limit at all.
    m_timeoutMs = qMax(1, timeoutMs);
    m_lastError = 0;
    m_lastErrorMessage.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (name.isEmpty() || ::getaddrinfo(name.constData(), service.constData(), &hints, &list) != 0 || !list) {
        m_lastErrorMessage = QStringLiteral("The name was not found.");
        return ConnectResult::NameNotFound;
    }
    QElapsedTimer clock;
    clock.start();
    ConnectResult result = ConnectResult::Failed;
    for (const addrinfo *ai = list; ai; ai = ai->ai_next) {
        // The addresses share one budget: with 10000 ms and 4000 spent on the first, the second
        // gets 6000.
        const int left = m_timeoutMs - int(clock.elapsed());
        if (left <= 0) {
            result = ConnectResult::TimedOut;
            break;
        }
        int fd = -1;
        const ConnectResult r = connectAddress(ai, left, &fd);
        // A refusal on one address must not hide a time-out or success on another.
        if (r == ConnectResult::Connected) {
            m_socket = fd;
            result = r;
            break;
        }
        // A time-out sticks; otherwise the last address tried decides. Timed out then refused
        // gives TimedOut, refused then failed gives Failed.
        if (result != ConnectResult::TimedOut)
            result = r;
    }
    ::freeaddrinfo(list);
    if (result != ConnectResult::Connected) {
        m_lastErrorMessage = result == ConnectResult::Refused ? QStringLiteral("The connection was refused.")
            : result == ConnectResult::TimedOut               ? QStringLiteral("The connection timed out.")
                                                              : QStringLiteral("The server could not be reached.");
        return result;
    }
    m_session = libssh2_session_init();
    if (!m_session) {
        ::close(m_socket);
        m_socket = -1;
        m_lastErrorMessage = QStringLiteral("Out of memory for an SSH session.");
        return ConnectResult::Failed;
    }
    libssh2_session_set_blocking(m_session, 1);
    libssh2_session_set_timeout(m_session, long(m_timeoutMs));
    return ConnectResult::Connected;
}

// Call with m_mutex held and straight after the failing libssh2 call, as a later call can replace
// the session's error.
void SshSession::takeError()
{
    if (!m_session) {
        m_lastError = LIBSSH2_ERROR_SOCKET_DISCONNECT;
        m_lastErrorMessage = QStringLiteral("Not connected to an SSH server.");
        return;
    }
    char *msg = nullptr;
    int len = 0;
    // The last argument, 0, leaves the message in libssh2's own memory, so it is copied into a
    // QString and not freed here.
    m_lastError = libssh2_session_last_error(m_session, &msg, &len, 0);
    m_lastErrorMessage = msg ? QString::fromUtf8(msg, len) : QString();
}

bool SshSession::handshake(const QString &hostKeyMethods)
{
    std::lock_guard lock(m_mutex);
    if (!m_session) {
        takeError();
        return false;
    }
    if (!hostKeyMethods.isEmpty()) {
        // Only names this libssh2 knows: dropping an unknown one from the list
        // is unsafe in some of its versions (overlapping copy).
        const char **algs = nullptr;
        const int n = libssh2_session_supported_algs(m_session, LIBSSH2_METHOD_HOSTKEY, &algs);
        QStringList known;
        for (int i = 0; i < n; ++i)
            known << QString::fromLatin1(algs[i]);
        if (algs)
            libssh2_free(m_session, algs);
        QStringList wanted;
        for (const QString &m : hostKeyMethods.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (known.contains(m))
                wanted << m;
        // None known: the server shows the key it likes, and the record check then
        // finds it changed.
        const QByteArray list = wanted.isEmpty() ? QByteArray() : wanted.join(QLatin1Char(',')).toLatin1();
        if (!list.isEmpty())
            libssh2_session_method_pref(m_session, LIBSSH2_METHOD_HOSTKEY, list.constData());
    }
    if (libssh2_session_handshake(m_session, m_socket) != 0) {
        takeError();
        return false;
    }
    size_t len = 0;
    int type = 0;
    const char *key = libssh2_session_hostkey(m_session, &len, &type);
    // The key's memory belongs to the session, so it is copied; hostKey() can then still answer
    // after a disconnect.
    m_hostKey = key ? QByteArray(key, qsizetype(len)) : QByteArray();
    m_hostKeyType = keyTypeName(m_hostKey);
    m_lastError = 0;
    m_lastErrorMessage.clear();
    return true;
}

std::optional<QString> SshSession::authMethods(const QString &user)
{
    std::lock_guard lock(m_mutex);
    if (!m_session) {
        takeError();
        return std::nullopt;
    }
    const QByteArray u = user.toUtf8();
    const char *list = libssh2_userauth_list(m_session, u.constData(), unsigned(u.size()));
    // A null list has two meanings: the server let the user in at once, answered with an empty
    // string, or the request failed, answered with nullopt.
    if (!list) {
        if (libssh2_userauth_authenticated(m_session))
            return QString();
        takeError();
        return std::nullopt;
    }
    m_lastError = 0;
    m_lastErrorMessage.clear();
    return QString::fromLatin1(list);
}

bool SshSession::authenticated()
{
    std::lock_guard lock(m_mutex);
    return m_session && libssh2_userauth_authenticated(m_session);
}

bool SshSession::loginPassword(const QString &user, const QString &password)
{
    std::lock_guard lock(m_mutex);
    if (!m_session) {
        takeError();
        return false;
    }
    const QByteArray u = user.toUtf8();
    QByteArray p = password.toUtf8();
    const int rc = libssh2_userauth_password_ex(m_session, u.constData(), unsigned(u.size()), p.constData(),
                                                unsigned(p.size()), nullptr);
    // Overwrites the UTF-8 copy made here before either return; the caller's QString keeps its
    // text.
    p.fill('\0');
    if (rc != 0) {
        takeError();
        return false;
    }
    m_lastError = 0;
    m_lastErrorMessage.clear();
    return true;
}

// Call with m_mutex held. The session goes before the socket because its disconnect message still
// travels over it. A second call does nothing, as both members are reset.
void SshSession::closeLocked(const QString &description)
{
    if (m_session) {
        // The wait limit applies to blocking calls only, and code run through withSession() may
        // have switched the mode.
        libssh2_session_set_blocking(m_session, 1);
        // A short wait: the goodbye is a courtesy, the socket closes regardless.
        libssh2_session_set_timeout(m_session, long(qMin(m_timeoutMs, 2000)));
        libssh2_session_disconnect(m_session, description.toUtf8().constData());
        libssh2_session_free(m_session);
        m_session = nullptr;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void SshSession::disconnect(const QString &description)
{
    std::lock_guard lock(m_mutex);
    closeLocked(description);
}

bool SshSession::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_session != nullptr;
}

void SshSession::withSession(const std::function<void(_LIBSSH2_SESSION *, int)> &f)
{
    // f must not call a method of this object that locks, such as isConnected(): the thread would
    // wait for itself. After a disconnect f gets a null handle and socket -1, so it has to check
    // before using them.
    std::lock_guard lock(m_mutex);
    f(m_session, m_socket);
}
