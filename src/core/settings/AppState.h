#pragma once
// The state that every subsystem shares: the saved settings and what the
// application shows. Plain data, no widgets and no live connections (those
// belong to the operation that opened them): the settings file and the
// import read and write it, the exports and checks read it, and App (the GUI
// object) carries one of these.

#include "core/settings/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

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
};
