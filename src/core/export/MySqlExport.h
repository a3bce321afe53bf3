#pragma once
// The MySQL export without its windows: one inserted record per list row, by
// the column mapping and the values picked for the run, through a connection
// handed to it or its own, and through the SSH tunnel when the settings ask
// for one.

#include "core/export/ExportPlan.h"

#include <QString>

#include <functional>

struct AppState;
struct HeldConnection;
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

/// Rows per insert statement at most (fewer when the rows would not fit
/// under the server's packet limit together).
constexpr int kExportBatchRows = 1000;

/// Told before the rows (0 of total) and after every statement that wrote
/// rows (the rows written so far, of total).
using ExportProgress = std::function<void(int done, int total)>;

/// Runs one export and returns its closing message. `picks` are the extra data
/// fields' values for this run. `started` is called once the mapping check has
/// passed, before anything is opened (the caller shows that it is busy). A
/// connection (or SSH link) in `held` is used and left as it is; what is
/// missing the run opens itself and tears down, also when it fails.
QString exportToMySql(const AppState &state, ServerChecks &checks, const ExportRows &rows,
                      const ExtraDataPicks &picks, const std::function<void()> &started = {},
                      const ExportProgress &progress = {}, HeldConnection *held = nullptr);

/// Makes a session fit for writing: autocommit on; transactions read-write
/// again (an extra-data look-up leaves the window's session read-only, and a
/// held connection may be that session); strict mode (a value the column
/// cannot hold is an error, not a silent change). "" on success, else the
/// server's text.
QString prepareExportSession(MySqlClient &db);
