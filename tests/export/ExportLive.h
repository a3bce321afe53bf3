#pragma once
// What the MySQL export tests share: a database user of their own on the test
// MariaDB (so that its connections can be counted), a state set up for it and
// the list rows as the export reads them. Free of any test framework: the
// GoogleTest and the Qt Test programs both use it.

#include "core/settings/AppState.h"
#include "core/occurrences/DataColumn.h"
#include "tests/common/MappingText.h"
#include "core/sql/MySqlClient.h"
#include "core/export/MySqlExport.h"
#include "core/ssh/SshTunnel.h"
#include "core/export/Connections.h"
#include "core/export/LiveServerChecks.h"
#include "tests/common/LiveMySqlUser.h"
#include "tests/common/LiveServerEnv.h"

#include <QStringList>

#include <vector>

namespace exportlive {

// The shared live-server helpers under the names these tests have always used.
using live::admin;
using live::dbPrefix;
using live::OwnUser;
using live::recordTestHostKey;

/// Runs statements on db, in order; "" when all succeeded, else the failed
/// statement and the server's text.
inline QString runAll(MySqlClient &db, const QStringList &statements)
{
    for (const QString &sql : statements)
        if (!db.execute(sql))
            return sql + QStringLiteral(": ") + db.errorMessage();
    return QString();
}

/// Runs statements as the admin, in order, as runAll does.
inline QString adminRun(const QStringList &statements)
{
    auto db = admin();
    if (!db->isOpen())
        return QStringLiteral("admin connection: ") + db->errorMessage();
    return runAll(*db, statements);
}

/// A state that exports as `user` into `table`, every data column shown,
/// nothing mapped, no unit, no extra data, SSH off.
inline AppState stateFor(const OwnUser &user, const QString &table)
{
    AppState s;
    s.MySQL = live::mysqlSettings(table, user.name, user.password);
    s.SSH = {};
    s.colStatus = QVector<qint64>(DataColumnCount, 1);
    s.MySQLmatch = SettingsFile::columnMapping({});
    setEntry(s.MySQLmatch, 11, QStringLiteral("0:s:Hrs"));
    for (int e = 15; e <= 17; ++e)
        setEntry(s.MySQLmatch, e, QStringLiteral("0:::"));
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
inline std::vector<QStringList> readAll(MySqlClient &db, const QString &sql)
{
    std::vector<QStringList> out;
    const auto r = db.select(sql);
    if (!r)
        return {{QStringLiteral("failed: ") + db.errorMessage()}};
    for (int i = 0; i < r->rowCount(); ++i) {
        QStringList row;
        for (int c = 0; c < r->columns().size(); ++c)
            row << r->value(i, c).value_or(QStringLiteral("\\N"));
        out.push_back(row);
    }
    return out;
}
inline std::vector<QStringList> readAll(const QString &sql)
{
    return readAll(*admin(), sql);
}

/// The real server checks, reading known hosts from `path` (where
/// recordTestHostKey puts the test SSH server's key: the export's SSH road
/// never asks).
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
    s.SSH = live::sshSettings();
    s.MySQL.server = QStringLiteral("127.0.0.1");
    s.MySQL.useSsh = QStringLiteral("1");
}

/// Whether anything still accepts on the local end of the link's tunnel.
inline bool tunnelListening(const SshLink &link)
{
    return link.tunnel && link.tunnel->isRunning();
}

} // namespace exportlive
