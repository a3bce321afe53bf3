#pragma once
// The state that every subsystem shares. Plain data, no widgets: the settings
// file, the import and the exports read and write it, and App (the GUI object)
// carries one of these.

#include "core/settings/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class MySqlClient;
class SshSession;
class SshTunnel;

struct AppState {
    /// Native path of the calendar file shown; empty means none.
    QString file;
    /// Start of the shown range (00:00:00 of a day) and its end (23:59:59).
    QDateTime dateFrom;
    QDateTime dateTo;
    /// Date-range mode 0..4 used at start and after the preferences dialog.
    qint64 dateRange = 0;
    /// Column flags, index = data column 0..10; above 0 = shown.
    QVector<qint64> colStatus;
    /// Decimal separator of the hours values, "," or ".".
    QString decSep;
    /// CSV text qualifier: empty or one double quote.
    QString textQual;
    /// List column (a position among the shown columns) sorted last.
    qint64 sortCol = 0;
    /// The MySQL connection.
    MySqlSettings MySQL;
    /// What the MySQL export writes into which table column.
    ColumnMapping MySQLmatch;
    /// Target table's columns, "name (type)".
    QStringList MySQLtable;
    /// The SSH tunnel's server and login.
    SshSettings SSH;
    /// Short version times ten (56 for 5.6); 0 until start-up computed it.
    int appVersion = 0;

    // Live connections, or none. Shared so that a tunnel keeps its session alive
    // while it stops; each closes itself when the last holder lets go.
    /// The extra-data window's MySQL connection while it is open.
    std::shared_ptr<MySqlClient> dbConnection;
    /// The logged-in SSH session kept by chkSSH.
    std::shared_ptr<SshSession> SSHsession;
    /// The last tunnel made by chkSSH; kept, stopped, after a teardown.
    std::shared_ptr<SshTunnel> SSHtunnel;
};
