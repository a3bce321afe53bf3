#pragma once
// Our own SSH-2 client session over libssh2: connect with a time-out,
// handshake, host key, login methods, password login, disconnect. One thread
// at a time touches libssh2: every call here, and the tunnel's relay, goes
// through the session's lock.

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

struct _LIBSSH2_SESSION;

class SshSession {
public:
    /// How a connection attempt ended.
    enum class ConnectResult { Connected, NameNotFound, Refused, TimedOut, Failed };

    SshSession();
    /// Disconnects when still connected.
    ~SshSession();
    SshSession(const SshSession &) = delete;
    SshSession &operator=(const SshSession &) = delete;

    /// Opens the TCP connection to host and port, waiting at most timeoutMs;
    /// that time also bounds every later step that waits for the server.
    ConnectResult connect(const QString &host, int port, int timeoutMs);
    /// SSH handshake. hostKeyMethods, when given, is the host-key algorithm list
    /// to offer (so a server with several keys shows the one on record).
    /// False with lastError() (e.g. -9 on a time-out).
    bool handshake(const QString &hostKeyMethods = QString());
    /// The server's host key after the handshake: its type name ("ssh-ed25519")
    /// and the whole key blob.
    QString hostKeyType() const { return m_hostKeyType; }
    QByteArray hostKey() const { return m_hostKey; }
    /// The login methods offered to user, as the server lists them ("publickey,password");
    /// nullopt when the request failed (lastError()). Sends the user name.
    std::optional<QString> authMethods(const QString &user);
    /// True when the server let the user in without any method (rare).
    bool authenticated();
    /// Password login; false with lastError() when refused.
    bool loginPassword(const QString &user, const QString &password);
    /// Ends the session (with description as the reason) and closes the socket.
    void disconnect(const QString &description = QString());
    bool isConnected() const;

    /// libssh2's error number of the last step (0 after success) and its text.
    int lastError() const { return m_lastError; }
    QString lastErrorMessage() const { return m_lastErrorMessage; }
    /// Wait limit of the blocking steps, in milliseconds.
    int timeoutMs() const { return m_timeoutMs; }

    /// Runs f with the session handle under the session's lock; the handle is
    /// null once the session is disconnected. The tunnel's relay reaches libssh2
    /// only through this.
    void withSession(const std::function<void(_LIBSSH2_SESSION *session, int socket)> &f);

private:
    void takeError();
    void closeLocked(const QString &description);

    mutable std::mutex m_mutex;
    _LIBSSH2_SESSION *m_session = nullptr;
    int m_socket = -1;
    int m_timeoutMs = 30000;
    int m_lastError = 0;
    QString m_lastErrorMessage;
    QString m_hostKeyType;
    QByteArray m_hostKey;
};
