#pragma once
// The MySQL connection of the extra-data window, held in state.dbConnection
// while the window is open.

#include <QString>

struct AppState;
class ServerChecks;

/// Opens the SSH tunnel when the settings ask for one, then connects and keeps
/// the connection in state.dbConnection. "" on success, else the message to show.
QString openExtraDataConnection(AppState &state, ServerChecks &checks);

/// Closes state.dbConnection and, with SSH on, stops the tunnel and ends the
/// session; touches only what is there.
void closeExtraDataConnection(AppState &state);
