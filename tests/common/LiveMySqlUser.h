#pragma once
// A MySQL user of one test program alone on the test MariaDB: the server lists
// connections per user, so with a user of its own a program can tell whether
// what it ran left a connection open, whatever other programs do meanwhile.
// Free of any test framework: GoogleTest and Qt Test programs both use it.

#include "tests/common/LiveServerEnv.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <memory>

namespace live {

/// An admin connection (closed when it cannot connect).
inline std::unique_ptr<MySqlClient> admin()
{
    auto db = std::make_unique<MySqlClient>();
    db->connect(mysqlAdmin());
    return db;
}

/// The user, made on construction with every right on the test database and
/// dropped again on destruction.
struct OwnUser {
    QString name;
    QString password;
    /// Why the user could not be made; empty when it was.
    QString error;

    /// A random name of hex digits and a password that breaks careless quoting.
    OwnUser()
        : OwnUser(QStringLiteral("dlmx%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')),
                  QStringLiteral("pw:'\"\\ %1").arg(QRandomGenerator::global()->generate()))
    {
    }
    OwnUser(const QString &userName, const QString &userPassword)
        : name(userName)
        , password(userPassword)
    {
        auto db = admin();
        if (!db->isOpen()) {
            error = QStringLiteral("admin connection: ") + db->errorMessage();
            return;
        }
        // Account statements take no bound values: the name goes in quoted.
        if (!db->execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(account(*db), db->quoteString(password)))
            || !db->execute(QStringLiteral("GRANT ALL ON %1.* TO %2")
                                .arg(MySqlClient::quoteIdentifier(mysqlUser().database), account(*db))))
            error = db->errorMessage();
    }
    ~OwnUser()
    {
        auto db = admin();
        if (db->isOpen())
            db->execute(QStringLiteral("DROP USER IF EXISTS %1").arg(account(*db)));
    }
    OwnUser(const OwnUser &) = delete;
    OwnUser &operator=(const OwnUser &) = delete;

    /// Connections of this user the server holds now.
    int connections() const
    {
        auto db = admin();
        return connectionsSeenBy(*db);
    }
    /// Connections of this user once closed ones are gone: the server ends a
    /// closed connection's thread a moment after the client has left. One admin
    /// connection asks throughout, so that the asking adds no logins of its own.
    int openConnections() const
    {
        auto db = admin();
        QElapsedTimer clock;
        clock.start();
        int n = connectionsSeenBy(*db);
        while (n > 0 && clock.elapsed() < 3000) {
            QThread::msleep(20);
            n = connectionsSeenBy(*db);
        }
        return n;
    }

private:
    QString account(const MySqlClient &db) const { return db.quoteString(name) + QStringLiteral("@'127.0.0.1'"); }

    /// -1 when the admin connection cannot tell.
    int connectionsSeenBy(MySqlClient &db) const
    {
        if (!db.isOpen())
            return -1;
        const auto r = db.select(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE USER = ?"),
                                 {name});
        return r ? r->text(0, QStringLiteral("n")).toInt() : -1;
    }
};

} // namespace live
