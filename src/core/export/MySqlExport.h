#pragma once
// The MySQL export without its windows: one inserted record per list row, by
// the column mapping, through the held or an own connection and through the
// SSH tunnel when the settings ask for one.

#include <QString>

#include <functional>

struct AppState;
class MySqlClient;
class ServerChecks;

/// The list as the export reads it.
struct ExportRows {
    int rowCount = 0;
    int columnCount = 0;
    /// The text of a cell, row first, as the export writes it: a line feed where
    /// the text breaks a line.
    std::function<QString(int row, int column)> cell;
};

/// Told before the rows (0 of total), after every row and once at the end.
using ExportProgress = std::function<void(int done, int total)>;

/// Runs one export and returns its closing message. `started` is called once the
/// mapping check has passed, before anything is opened (the caller shows that
/// it is busy). Tears down exactly what the run opened, also when it fails.
QString exportToMySql(AppState &state, ServerChecks &checks, const ExportRows &rows,
                      const std::function<void()> &started = {},
                      const ExportProgress &progress = {});

/// Makes a session fit for writing: autocommit on, strict mode (a
/// value the column cannot hold is an error, not a silent change). "" on
/// success, else the server's text.
QString prepareExportSession(MySqlClient &db);
