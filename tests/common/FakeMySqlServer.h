#pragma once
// A stand-in MySQL server on 127.0.0.1. By default it only logs in: it greets
// with a login method of its choosing, may ask for another one afterwards (as
// a hostile server or anyone answering at a server's address can), keeps every
// byte the client sends and then refuses the login. As a MySQL 8 server
// (Mysql8) it greets with caching_sha2_password as MySQL 8 does, over TLS with
// a certificate of the test's when given one, checks the password as MySQL 8
// would for the account it plays, then logs in to a real server itself and
// relays the session to it, so that statements and rows land there. Free of
// any test framework: GoogleTest and Qt Test programs both use it.

#include "tests/common/LoopbackListener.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace live {

/// How the stand-in plays a MySQL 8 server.
struct Mysql8 {
    enum class Account {
        /// caching_sha2_password with the password in the server's cache: the scramble is enough.
        Cached,
        /// caching_sha2_password not cached: the server asks for the password itself.
        NotCached,
        /// mysql_native_password: the server switches to it after its greeting.
        Native,
        /// sha256_password, switched to after the greeting: the password itself.
        Sha256,
        /// mysql_clear_password, switched to after the greeting.
        ClearText
    };
    Account account = Account::Cached;
    /// The account's password, as the stand-in checks it.
    QByteArray password;
    /// TLS offered with this certificate and key (PEM files) when set.
    QString certificate;
    QString key;
    /// The real server the session is relayed to (on 127.0.0.1), and the login there.
    int relayPort = 0;
    QByteArray relayUser;
    QByteArray relayPassword;
};

class FakeMySqlServer {
public:
    /// A MySQL 8 server as `mysql8` says.
    explicit FakeMySqlServer(Mysql8 mysql8) : mysql8_(std::move(mysql8))
    {
        if (!mysql8_->certificate.isEmpty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, mysql8_->certificate.toLocal8Bit().constData()) != 1
                || SSL_CTX_use_PrivateKey_file(tls_, mysql8_->key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
                return;
        }
        rsa_ = EVP_RSA_gen(2048);
        if (!rsa_)
            return;
        startListening();
    }

    /// greetingMethod: the login method named in the greeting. switchTo: the
    /// method asked for after the client's first answer, with its data (for
    /// "dialog" the question, whose first byte says that it asks for a password).
    FakeMySqlServer(QByteArray greetingMethod, std::optional<QByteArray> switchTo = std::nullopt,
                    QByteArray switchData = QByteArray(20, 'k'))
        : greeting_(std::move(greetingMethod)), switchTo_(std::move(switchTo)), switchData_(std::move(switchData))
    {
        startListening();
    }
    ~FakeMySqlServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
        if (tls_)
            SSL_CTX_free(tls_);
        if (rsa_)
            EVP_PKEY_free(rsa_);
    }
    FakeMySqlServer(const FakeMySqlServer &) = delete;
    FakeMySqlServer &operator=(const FakeMySqlServer &) = delete;

    /// 0 when it could not listen.
    int port() const { return port_; }
    /// Every byte clients sent so far, all connections together (as a MySQL 8
    /// server, what it read before TLS and outside it).
    QByteArray received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    /// What it could read of the clients' logins: the packets after TLS, and
    /// what it decrypted with its RSA key.
    QByteArray readable() const
    {
        std::lock_guard lock(mutex_);
        return readable_;
    }
    int connections() const { return connections_.load(); }
    /// Logins that it accepted and relayed to the real server.
    int relayed() const { return relayed_.load(); }
    /// The last login's failure, as it told the client; empty when none failed.
    QByteArray lastRefusal() const
    {
        std::lock_guard lock(mutex_);
        return refusal_;
    }

private:
    void startListening()
    {
        listen_ = listenOnLoopback(&port_);
        if (listen_ >= 0)
            thread_ = std::thread([this] { serve(); });
    }

    static QByteArray packet(const QByteArray &payload, char sequence)
    {
        QByteArray p;
        const auto n = quint32(payload.size());
        p.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(sequence);
        return p + payload;
    }
    QByteArray greetingPacket() const
    {
        const QByteArray scramble = "abcdefghijklmnopqrst";
        // Long password, long flag, with database, 4.1 protocol, transactions,
        // secure connection, multi-results, login methods, long method data; no TLS.
        const quint32 caps = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000 | 0x200000;
        QByteArray g;
        g.append(char(10)).append("5.5.5-10.11.6-MariaDB-fake").append('\0');
        g.append("\x07\0\0\0", 4);                       // connection id
        g.append(scramble.left(8)).append('\0');
        g.append(char(caps & 0xff)).append(char((caps >> 8) & 0xff));
        g.append(char(45));                              // utf8mb4
        g.append("\x02\0", 2);                           // autocommit
        g.append(char((caps >> 16) & 0xff)).append(char((caps >> 24) & 0xff));
        g.append(char(21));
        g.append(QByteArray(10, '\0'));
        g.append(scramble.mid(8)).append('\0');
        g.append(greeting_).append('\0');
        return g;
    }
    // One packet's payload and sequence number, or nullopt when the client
    // closed or sent nothing for five seconds.
    std::optional<std::pair<QByteArray, char>> readPacket(int fd)
    {
        QByteArray header;
        if (!readExactly(fd, 4, header))
            return std::nullopt;
        const int n = uchar(header[0]) | (uchar(header[1]) << 8) | (uchar(header[2]) << 16);
        QByteArray body;
        if (!readExactly(fd, n, body))
            return std::nullopt;
        return std::make_pair(body, header[3]);
    }
    bool readExactly(int fd, int n, QByteArray &into)
    {
        while (into.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, size_t(qMin<qsizetype>(sizeof buf, n - into.size())), 0);
            if (got <= 0)
                return false;
            into.append(buf, got);
            std::lock_guard lock(mutex_);
            received_.append(buf, got);
        }
        return true;
    }
    void serve()
    {
        while (!stop_) {
            const int fd = nextClient(listen_);
            if (fd < 0)
                continue;
            ++connections_;
            if (mysql8_)
                playMysql8(fd);
            else
                talk(fd);
            ::close(fd);
        }
    }
    void talk(int fd)
    {
        const auto send = [fd](const QByteArray &bytes) {
            return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
        };
        if (!send(packet(greetingPacket(), 0)))
            return;
        auto answer = readPacket(fd);
        if (!answer)
            return;
        char sequence = char(answer->second + 1);
        if (switchTo_) {
            if (!send(packet(QByteArray(1, char(0xfe)) + *switchTo_ + '\0' + switchData_, sequence)))
                return;
            answer = readPacket(fd);
            if (!answer)
                return;
            sequence = char(answer->second + 1);
        }
        send(packet(QByteArray("\xff\x15\x04#28000Access denied (fake server)"), sequence));
    }

    // The MySQL 8 server.

    // One side of a connection: a socket, with TLS on it once started.
    struct Side {
        int fd = -1;
        SSL *ssl = nullptr;
        ~Side()
        {
            if (ssl)
                SSL_free(ssl);
        }
        bool send(const QByteArray &bytes) const
        {
            if (ssl)
                return SSL_write(ssl, bytes.constData(), int(bytes.size())) == int(bytes.size());
            return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
        }
        // Up to n bytes, waiting at most five seconds; 0 when closed or silent.
        qsizetype receive(char *into, qsizetype n) const
        {
            if (!ssl || SSL_pending(ssl) == 0) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0)
                    return 0;
            }
            const qsizetype got = ssl ? SSL_read(ssl, into, int(n)) : ::recv(fd, into, size_t(n), 0);
            return got > 0 ? got : 0;
        }
    };
    // One packet from a side; the client's are kept as the stand-in reads them.
    std::optional<std::pair<QByteArray, char>> readFrom(const Side &side, bool client)
    {
        QByteArray bytes;
        const auto take = [&](qsizetype n) {
            while (bytes.size() < n) {
                char buf[4096];
                const qsizetype got = side.receive(buf, qMin<qsizetype>(sizeof buf, n - bytes.size()));
                if (got == 0)
                    return false;
                bytes.append(buf, got);
            }
            return true;
        };
        if (!take(4))
            return std::nullopt;
        const int n = uchar(bytes[0]) | (uchar(bytes[1]) << 8) | (uchar(bytes[2]) << 16);
        if (!take(4 + n))
            return std::nullopt;
        if (client) {
            std::lock_guard lock(mutex_);
            readable_ += bytes;
            if (!side.ssl)
                received_ += bytes;
        }
        return std::make_pair(bytes.mid(4), bytes[3]);
    }
    static QByteArray sha(const QByteArray &b, QCryptographicHash::Algorithm a) { return QCryptographicHash::hash(b, a); }
    static QByteArray xored(QByteArray a, const QByteArray &b)
    {
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = char(a[i] ^ b[i % b.size()]);
        return a;
    }
    static QByteArray nativeScramble(const QByteArray &password, const QByteArray &nonce)
    {
        const auto s1 = QCryptographicHash::Sha1;
        return xored(sha(password, s1), sha(nonce + sha(sha(password, s1), s1), s1));
    }
    static QByteArray sha2Scramble(const QByteArray &password, const QByteArray &nonce)
    {
        const auto s2 = QCryptographicHash::Sha256;
        return xored(sha(password, s2), sha(sha(sha(password, s2), s2) + nonce, s2));
    }
    QByteArray publicKeyPem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, rsa_);
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, n);
        BIO_free(bio);
        return pem;
    }
    QByteArray decrypted(const QByteArray &cipher) const
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(rsa_, nullptr);
        size_t n = 0;
        QByteArray out;
        const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData());
        if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1
            && EVP_PKEY_decrypt(ctx, nullptr, &n, in, size_t(cipher.size())) == 1) {
            out.resize(qsizetype(n));
            if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, in, size_t(cipher.size())) == 1)
                out.resize(qsizetype(n));
            else
                out.clear();
        }
        EVP_PKEY_CTX_free(ctx);
        return out;
    }
    bool refuse(const Side &client, char sequence, const QByteArray &why)
    {
        {
            std::lock_guard lock(mutex_);
            refusal_ = why;
        }
        client.send(packet(QByteArray("\xff\x15\x04#28000") + why, sequence));
        return false;
    }
    static QByteArray zeroTerminated(const QByteArray &b, qsizetype &at)
    {
        const qsizetype end = b.indexOf('\0', at);
        const QByteArray s = b.mid(at, end < 0 ? -1 : end - at);
        at = end < 0 ? b.size() : end + 1;
        return s;
    }
    void playMysql8(int clientFd)
    {
        Side client{clientFd};
        Side server;
        server.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAddress(mysql8_->relayPort);
        if (::connect(server.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(server.fd);
            return;
        }
        if (login(client, server))
            relay(client, server);
        ::close(server.fd);
    }
    // The real server's greeting passed on with the stand-in's nonce, its
    // login method and TLS as it offers it; then the login as MySQL 8 checks it.
    bool login(Side &client, Side &server)
    {
        const auto real = readFrom(server, false);
        if (!real)
            return false;
        const QByteArray &g = real->first;
        qsizetype at = 1;
        const QByteArray version = zeroTerminated(g, at);
        const QByteArray connectionId = g.mid(at, 4);
        const QByteArray realNonce = g.mid(at + 4, 8) + g.mid(at + 4 + 8 + 1 + 2 + 1 + 2 + 2 + 1 + 10, 12);
        quint32 caps = quint32(uchar(g[at + 13])) | quint32(uchar(g[at + 14])) << 8 | quint32(uchar(g[at + 18])) << 16
            | quint32(uchar(g[at + 19])) << 24;
        const char charset = g[at + 15];
        const QByteArray status = g.mid(at + 16, 2);
        const QByteArray extended = g.mid(at + 21, 10); // reserved bytes; MariaDB keeps its own flags there
        constexpr quint32 clientSsl = 0x800, connectWithDb = 0x8, connectAttrs = 0x100000;
        caps = tls_ ? (caps | clientSsl) : (caps & ~clientSsl);
        QByteArray nonce(20, Qt::Uninitialized);
        for (qsizetype i = 0; i < nonce.size(); ++i)
            nonce[i] = char('A' + (std::rand() % 50));
        QByteArray greeting;
        greeting.append(char(10)).append(version).append('\0').append(connectionId).append(nonce.left(8)).append('\0');
        greeting.append(char(caps & 0xff)).append(char((caps >> 8) & 0xff)).append(charset).append(status);
        greeting.append(char((caps >> 16) & 0xff)).append(char((caps >> 24) & 0xff)).append(char(21)).append(extended);
        greeting.append(nonce.mid(8)).append('\0').append("caching_sha2_password").append('\0');
        if (!client.send(packet(greeting, 0)))
            return false;

        auto answer = readFrom(client, true);
        if (!answer)
            return false;
        if (tls_ && answer->first.size() == 32 && (uchar(answer->first[1]) & 0x08)) {
            client.ssl = SSL_new(tls_);
            SSL_set_fd(client.ssl, client.fd);
            if (SSL_accept(client.ssl) != 1)
                return false;
            answer = readFrom(client, true);
            if (!answer)
                return false;
        }
        const QByteArray r = answer->first;
        char sequence = char(answer->second + 1);
        const quint32 clientCaps = quint32(uchar(r[0])) | quint32(uchar(r[1])) << 8 | quint32(uchar(r[2])) << 16
            | quint32(uchar(r[3])) << 24;
        qsizetype p = 32;
        const QByteArray user = zeroTerminated(r, p);
        int dataLength = uchar(r[p]);
        ++p;
        const QByteArray scramble = r.mid(p, dataLength);
        p += dataLength;
        const QByteArray database = (clientCaps & connectWithDb) ? zeroTerminated(r, p) : QByteArray();
        const QByteArray &password = mysql8_->password;

        // The password itself, as the client hands it over after `ask` (sent
        // at `sequence`): inside TLS as it is, else encrypted with the
        // stand-in's RSA key once the client asks for it with keyRequest.
        const auto takePassword = [&](const QByteArray &ask, char keyRequest) {
            if (!client.send(packet(ask, sequence)))
                return false;
            auto full = readFrom(client, true);
            if (!full)
                return false;
            QByteArray given = full->first;
            if (!client.ssl && full->first == QByteArray(1, keyRequest)) {
                if (!client.send(packet(QByteArray("\x01") + publicKeyPem(), char(full->second + 1))))
                    return false;
                full = readFrom(client, true);
                if (!full)
                    return false;
                given = xored(decrypted(full->first), nonce);
                std::lock_guard lock(mutex_);
                readable_ += given;
            }
            sequence = char(full->second + 1);
            if (given != password + '\0')
                return refuse(client, sequence, "Access denied (password)");
            return true;
        };
        switch (mysql8_->account) {
        case Mysql8::Account::Native: {
            if (!client.send(packet(QByteArray("\xfe") + "mysql_native_password" + '\0' + nonce + '\0', sequence)))
                return false;
            const auto again = readFrom(client, true);
            if (!again)
                return false;
            sequence = char(again->second + 1);
            if (again->first != nativeScramble(password, nonce))
                return refuse(client, sequence, "Access denied (native scramble)");
            break;
        }
        case Mysql8::Account::Sha256:
            if (!takePassword(QByteArray("\xfe") + "sha256_password" + '\0' + nonce + '\0', 1))
                return false;
            break;
        case Mysql8::Account::ClearText:
            if (!takePassword(QByteArray("\xfe") + "mysql_clear_password" + '\0', 0))
                return false;
            break;
        case Mysql8::Account::Cached:
        case Mysql8::Account::NotCached:
            if (scramble != sha2Scramble(password, nonce))
                return refuse(client, sequence, "Access denied (sha2 scramble)");
            if (mysql8_->account == Mysql8::Account::Cached) {
                if (!client.send(packet(QByteArray("\x01\x03"), sequence++)))
                    return false;
            } else if (!takePassword(QByteArray("\x01\x04"), 2)) {
                return false;
            }
            break;
        }

        // The stand-in's own login at the real server, with the client's wishes.
        const quint32 relayCaps = clientCaps & ~(clientSsl | connectAttrs);
        QByteArray response;
        response.append(char(relayCaps & 0xff)).append(char((relayCaps >> 8) & 0xff)).append(char((relayCaps >> 16) & 0xff))
            .append(char((relayCaps >> 24) & 0xff));
        response.append(r.mid(4, 28));
        response.append(mysql8_->relayUser).append('\0');
        const QByteArray relayScramble = nativeScramble(mysql8_->relayPassword, realNonce);
        // One length byte, whether or not it is a length-encoded number.
        response.append(char(relayScramble.size())).append(relayScramble);
        if (relayCaps & connectWithDb)
            response.append(database).append('\0');
        response.append("mysql_native_password").append('\0');
        if (!server.send(packet(response, 1)))
            return false;
        const auto ok = readFrom(server, false);
        if (!ok || ok->first.isEmpty() || ok->first[0] != '\0')
            return refuse(client, sequence, "relay login failed: " + (ok ? ok->first.mid(9) : QByteArray()) + " as " + user);
        if (!client.send(packet(ok->first, sequence)))
            return false;
        ++relayed_;
        return true;
    }
    void relay(const Side &client, const Side &server)
    {
        char buf[16384];
        while (!stop_) {
            pollfd p[2] = {{client.fd, POLLIN, 0}, {server.fd, POLLIN, 0}};
            const bool pending = client.ssl && SSL_pending(client.ssl) > 0;
            if (!pending && ::poll(p, 2, 100) <= 0)
                continue;
            if (pending || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const qsizetype got = client.receive(buf, sizeof buf);
                if (got == 0 || ::send(server.fd, buf, size_t(got), MSG_NOSIGNAL) != got)
                    return;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(server.fd, buf, sizeof buf, 0);
                if (got <= 0 || !client.send(QByteArray(buf, got)))
                    return;
            }
        }
    }

    std::optional<Mysql8> mysql8_;
    SSL_CTX *tls_ = nullptr;
    EVP_PKEY *rsa_ = nullptr;
    std::atomic<int> relayed_{0};
    QByteArray readable_;
    QByteArray refusal_;

    QByteArray greeting_;
    std::optional<QByteArray> switchTo_;
    QByteArray switchData_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
};

} // namespace live
