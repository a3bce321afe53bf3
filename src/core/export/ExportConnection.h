#pragma once
// The MySQL connection of the extra-data window, held by the window while it
// is open.

#include <QString>

struct AppState;
struct HeldConnection;
class ServerChecks;

/// Opens the SSH tunnel when the settings ask for one, then connects; both are
/// kept in `into`. "" on success, else the message to show (after a failed
/// connect `into` holds no connection, but the tunnel stays until closed).
QString openExtraDataConnection(const AppState &state, ServerChecks &checks, HeldConnection &into);

/// Closes the connection and stops the SSH link; touches only what is there.
void closeExtraDataConnection(HeldConnection &connection);
