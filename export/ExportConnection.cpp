/*
 * Opens and closes the database connection kept in the shared state, with the SSH session started
 * first when the settings use one. Opening returns an empty text on success and the reason
 * otherwise. Closing goes the other way round: database first, then SSH.
 */
#include "export/ExportConnection.h"

#include "app/AppState.h"
#include "app/AppTexts.h"
#include "export/ConnectionSettings.h"
#include "export/MySqlClient.h"
#include "export/ServerChecks.h"

QString openExtraDataConnection(AppState &state, ServerChecks &checks)
{
    if (mysqlUsesSsh(state)) {
        const QString error = checks.chkSSH(state, true, true);
        if (!error.isEmpty())
            return error;
    }
    auto db = std::make_shared<MySqlClient>();
    state.dbConnection = db;
    if (!db->connect(mysqlConnectOptions(state))) {
        // Each failure clears the pointer, so a connection left in the state is one that was set
        // up.
        state.dbConnection.reset();
        return AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (2): ") + db->errorMessage();
    }
    // The client speaks utf8mb4 from the start; a session it cannot set up is
    // reported like a failed connection.
    if (!db->execute(QStringLiteral("SET NAMES 'utf8mb4' COLLATE 'utf8mb4_general_ci'"))) {
        // Read before close(), so that the text is the one of the failed statement.
        const QString error = db->errorMessage();
        db->close();
        state.dbConnection.reset();
        return AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (2): ") + error;
    }
    return QString();
}

void closeExtraDataConnection(AppState &state)
{
    if (state.dbConnection) {
        state.dbConnection->close();
        state.dbConnection.reset();
    }
    if (state.SSHsession && mysqlUsesSsh(state))
        stopSsh(state);
}
