/*
 * Opens and closes the extra-data window's MySQL connection, with the SSH tunnel coming up before
 * the connection and going down after it.
 */
#include "core/export/ExportConnection.h"

#include "core/texts/AppTexts.h"
#include "core/export/ConnectionSettings.h"
#include "core/sql/MySqlClient.h"
#include "core/export/ServerChecks.h"

QString openExtraDataConnection(const AppState &state, ServerChecks &checks, HeldConnection &into)
{
    if (mysqlUsesSsh(state)) {
        const QString error = checks.chkSSH(state, &into.ssh, true);
        if (!error.isEmpty())
            return error;
    }
    auto db = std::make_shared<MySqlClient>();
    into.db = db;
    // A session that cannot speak utf8mb4 fails to connect.
    if (!db->connect(mysqlConnectOptions(state, into.ssh))) {
        // The caller's pointer is emptied, but the local one keeps the client alive for its error
        // text in the next line.
        into.db.reset();
        return AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (2): ") + connectFailureText(*db, into.ssh);
    }
    return QString();
}

void closeExtraDataConnection(HeldConnection &connection)
{
    if (connection.db) {
        // Closed while the tunnel still runs, since the connection may go through it.
        connection.db->close();
        connection.db.reset();
    }
    connection.ssh.stop();
}
