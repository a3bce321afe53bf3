#pragma once
// What the MySQL export tests share: a database user of their own on the test
// MariaDB (so that its connections can be counted), a state set up for it and
// the list rows as the export reads them. Free of any test framework: the
// GoogleTest and the Qt Test programs both use it.

#include "app/AppState.h"
#include "export/MySqlClient.h"
#include "export/MySqlExport.h"
#include "export/SshTunnel.h"
#include "export/ConnectionSettings.h"
#include "export/KnownHosts.h"
#include "export/LiveServerChecks.h"
#include "tests/common/LiveServerEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <QRandomGenerator>
#include <QStringList>

#include <vector>

namespace exportlive {

/// An admin connection (closed when it cannot connect).
inline std::unique_ptr<MySqlClient> admin()
{
    auto db = std::make_unique<MySqlClient>();
    db->connect(live::mysqlAdmin());
    return db;
}

/// Runs statements as the admin, in order; "" when all succeeded, else the
/// failed statement and the server's text.
inline QString adminRun(const QStringList &statements)
{
    auto db = admin();
    if (!db->isOpen())
        return QStringLiteral("admin connection: ") + db->errorMessage();
    for (const QString &sql : statements)
        if (!db->execute(sql))
            return sql + QStringLiteral(": ") + db->errorMessage();
    return QString();
}

/// A user of this test program alone, with every right on the test database.
struct OwnUser {
    QString name;
    QString password;
    OwnUser()
    {
        name = QStringLiteral("dlmx%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        password = QStringLiteral("pw:'\"\\ %1").arg(QRandomGenerator::global()->generate());
        auto db = admin();
        // Account statements take no bound values; the name is made of hex digits.
        if (!db->execute(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2").arg(name, db->quoteString(password)))
            || !db->execute(QStringLiteral("GRANT ALL ON %1.* TO '%2'@'127.0.0.1'")
                                .arg(MySqlClient::quoteIdentifier(live::mysqlUser().database), name)))
            error = db->errorMessage();
    }
    /// Why the user could not be made; empty when it was.
    QString error;
    ~OwnUser()
    {
        MySqlClient db;
        if (db.connect(live::mysqlAdmin()))
            db.execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(name));
    }
    /// Connections of this user the server holds now.
    int connections() const
    {
        auto db = admin();
        const auto r = db->select(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE USER = ?"),
                                  {name});
        return r ? r->text(0, QStringLiteral("n")).toInt() : -1;
    }
    /// Connections of this user once closed ones are gone: the server ends a
    /// closed connection's thread a moment after the client has left.
    int openConnections() const
    {
        QElapsedTimer clock;
        clock.start();
        int n = connections();
        while (n > 0 && clock.elapsed() < 3000) {
            QThread::msleep(20);
            n = connections();
        }
        return n;
    }
};

/// A state that exports as `user` into `table`, every data column shown,
/// nothing mapped, no unit, no extra data, SSH off.
inline AppState stateFor(const OwnUser &user, const QString &table)
{
    const MySqlConnectOptions o = live::mysqlUser();
    AppState s;
    s.MySQL = {o.host, QString::number(o.port), user.name, user.password, o.database, table, QStringLiteral("0")};
    s.SSH = QStringList(6);
    s.colStatus = QVector<qint64>(DataColumnCount, 1);
    s.MySQLmatch = QStringList(21, QStringLiteral("0:"));
    s.MySQLmatch[11] = QStringLiteral("0:s:Hrs");
    for (int e = 15; e <= 17; ++e)
        s.MySQLmatch[e] = QStringLiteral("0:::");
    return s;
}

/// Rows of eleven cells (every data column shown); set cells by data column.
struct ListRows {
    std::vector<QStringList> rows;
    QStringList &add()
    {
        rows.push_back(QStringList(DataColumnCount));
        return rows.back();
    }
    ExportRows view() const
    {
        ExportRows r;
        r.rowCount = int(rows.size());
        r.columnCount = DataColumnCount;
        r.cell = [this](int row, int column) { return rows[size_t(row)].value(column); };
        return r;
    }
};

/// Every row of a query as texts ("\N" for NULL), ordered as the query says;
/// a failed query gives one row holding "failed:" and the server's text.
inline std::vector<QStringList> readAll(const QString &sql)
{
    auto db = admin();
    std::vector<QStringList> out;
    const auto r = db->select(sql);
    if (!r)
        return {{QStringLiteral("failed: ") + db->errorMessage()}};
    for (int i = 0; i < r->rowCount(); ++i) {
        QStringList row;
        for (int c = 0; c < r->columns().size(); ++c)
            row << r->value(i, c).value_or(QStringLiteral("\\N"));
        out.push_back(row);
    }
    return out;
}

/// The test database's name, quoted, with a "." after it.
inline QString dbPrefix()
{
    return MySqlClient::quoteIdentifier(live::mysqlUser().database) + QLatin1Char('.');
}

/// The real server checks, with a known-hosts file (at `path`) that records
/// the test SSH server's key, so that the export's SSH road (which never asks)
/// can log in. "" when recorded, else why not.
inline QString recordTestHostKey(const QString &path)
{
    QFile pub(live::env("DL_TEST_SSH_HOST_KEY"));
    if (!pub.open(QIODevice::ReadOnly))
        return QStringLiteral("no host key file");
    const QList<QByteArray> parts = pub.readAll().trimmed().split(' ');
    if (parts.size() < 2)
        return QStringLiteral("host key file unreadable");
    KnownHosts known(path);
    if (!known.add(live::env("DL_TEST_SSH_HOST"), live::sshPort(), QString::fromLatin1(parts[0]),
                   QByteArray::fromBase64(parts[1])))
        return known.error();
    return QString();
}

inline std::unique_ptr<ServerChecks> checksWithKnownHosts(const QString &path)
{
    ServerCheckOptions o;
    o.knownHostsFile = [path] { return path; };
    o.sshTimeoutMs = 10000;
    o.mysqlConnectTimeout = 10;
    o.mysqlReadTimeout = 30;
    return makeServerChecks(std::move(o));
}

/// Points the state's connection through the test SSH server: the SSH
/// settings, the use-SSH flag, and the MySQL server as the SSH host's loopback.
inline void throughTunnel(AppState &s)
{
    s.SSH = {live::env("DL_TEST_SSH_HOST"), QString::number(live::sshPort()), live::env("DL_TEST_SSH_USER"),
             live::env("DL_TEST_SSH_PASSWORD"), QStringLiteral("0"), QString()};
    s.MySQL[0] = QStringLiteral("127.0.0.1");
    s.MySQL[6] = QStringLiteral("1");
}

/// Whether anything still accepts on the local end of the state's tunnel.
inline bool tunnelListening(const AppState &s)
{
    return s.SSHtunnel && s.SSHtunnel->isRunning();
}

} // namespace exportlive
