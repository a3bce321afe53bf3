#pragma once
// A MariaDB server of one test program alone, in a throwaway folder on a free
// loopback port: for what must not touch the shared test server (its global
// settings, which every other program's connections would take on) and for
// stopping a server in the middle of a run. Started like scripts/test-servers.sh
// starts the shared one; stopped and removed on destruction.

#include "core/sql/MySqlClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace live {

class PrivateMariaDb {
public:
    /// Starts the server, with serverOptions added to its command line (TLS,
    /// say); error() tells why when it did not.
    explicit PrivateMariaDb(QStringList serverOptions = {}) : serverOptions_(std::move(serverOptions))
    {
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no scratch folder");
            return;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) {
            error_ = QStringLiteral("no free port");
            return;
        }
        port_ = probe.serverPort();
        probe.close();
        // Every MariaDB that starts removes the "#sql" files in its temporary
        // folder: sharing one would take the files of the servers running
        // beside this one (the shared test server among them) from under them.
        if (!QDir(dir_.path()).mkdir(QStringLiteral("tmp"))) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        QStringList install = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data(),
                               QStringLiteral("--tmpdir=") + tmp(),
                               QStringLiteral("--auth-root-authentication-method=normal"),
                               QStringLiteral("--skip-test-db"), QStringLiteral("--skip-name-resolve")};
        if (::geteuid() == 0)
            install << QStringLiteral("--user=root");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")), install);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            error_ = QStringLiteral("mariadb-install-db: ") + QString::fromLocal8Bit(p.readAll().right(2000));
            return;
        }
        if (!start())
            return;
        // Users as on the shared server: an admin with every right, a user with
        // every right on the test database "dltest".
        error_ = runAsRoot(QStringLiteral("CREATE USER 'admin'@'127.0.0.1' IDENTIFIED BY '%1';\n"
                                          "GRANT ALL ON *.* TO 'admin'@'127.0.0.1' WITH GRANT OPTION;\n"
                                          "CREATE DATABASE dltest CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n"
                                          "CREATE USER 'user'@'127.0.0.1' IDENTIFIED BY '%1';\n"
                                          "GRANT ALL ON dltest.* TO 'user'@'127.0.0.1';\n")
                                 .arg(password()));
    }
    ~PrivateMariaDb() { kill(); }
    PrivateMariaDb(const PrivateMariaDb &) = delete;
    PrivateMariaDb &operator=(const PrivateMariaDb &) = delete;

    QString error() const { return error_; }
    int port() const { return port_; }
    static QString password() { return QStringLiteral("private-pw"); }

    MySqlConnectOptions admin() const { return options(QStringLiteral("admin"), QString()); }
    MySqlConnectOptions user() const { return options(QStringLiteral("user"), QStringLiteral("dltest")); }

    /// Ends the server at once, as a crash or a pulled plug would: no client is
    /// told, and what was not committed is lost.
    void kill()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(30000);
    }

    /// Runs SQL as the server's root through its socket: "" when it ran, else why not.
    QString runAsRoot(const QString &statements) const
    {
        QProcess sql;
        sql.setProcessChannelMode(QProcess::MergedChannels);
        sql.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(), QStringLiteral("-uroot")});
        sql.waitForStarted();
        sql.write(statements.toUtf8());
        sql.closeWriteChannel();
        if (!sql.waitForFinished(30000) || sql.exitCode() != 0)
            return QStringLiteral("running SQL: ") + QString::fromLocal8Bit(sql.readAll());
        return QString();
    }

    /// The server's process, for stopping it from another thread (kill(2)).
    qint64 pid() const { return server_.processId(); }

    /// Starts the server again on its data (after kill()); false with error().
    bool start()
    {
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(dir_.filePath(QStringLiteral("mariadbd.out")));
        QStringList args = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data(),
                            QStringLiteral("--tmpdir=") + tmp(), QStringLiteral("--socket=") + socket(), QStringLiteral("--port=%1").arg(port_),
                            QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
                            QStringLiteral("--pid-file=") + dir_.filePath(QStringLiteral("mariadbd.pid")),
                            QStringLiteral("--log-error=") + dir_.filePath(QStringLiteral("error.log")),
                            QStringLiteral("--skip-log-bin"), QStringLiteral("--innodb-buffer-pool-size=32M")};
        args << serverOptions_;
        if (::geteuid() == 0)
            args << QStringLiteral("--user=root");
        server_.start(QStandardPaths::findExecutable(QStringLiteral("mariadbd")), args);
        if (!server_.waitForStarted(30000)) {
            error_ = QStringLiteral("mariadbd did not start");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && server_.state() == QProcess::Running) {
            QProcess ping;
            ping.start(QStandardPaths::findExecutable(QStringLiteral("mariadb-admin")),
                       {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(), QStringLiteral("-uroot"),
                        QStringLiteral("ping")});
            if (ping.waitForFinished(10000) && ping.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        QFile log(dir_.filePath(QStringLiteral("error.log")));
        log.open(QIODevice::ReadOnly);
        error_ = QStringLiteral("mariadbd did not answer: ") + QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }

private:
    QString data() const { return dir_.filePath(QStringLiteral("data")); }
    QString tmp() const { return dir_.filePath(QStringLiteral("tmp")); }
    QString socket() const { return dir_.filePath(QStringLiteral("mysqld.sock")); }
    MySqlConnectOptions options(const QString &name, const QString &database) const
    {
        MySqlConnectOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port_;
        o.user = name;
        o.password = password();
        o.database = database;
        o.connectTimeout = 10;
        o.readTimeout = 30;
        o.writeTimeout = 30;
        return o;
    }

    QStringList serverOptions_;
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/dlprivdb.XXXXXX")};
    QProcess server_;
    int port_ = 0;
    QString error_;
};

} // namespace live
