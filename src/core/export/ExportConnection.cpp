#include "core/export/ExportConnection.h"

#include "core/settings/AppState.h"
#include "core/texts/AppTexts.h"
#include "core/export/ConnectionSettings.h"
#include "core/sql/MySqlClient.h"
#include "core/export/ServerChecks.h"

QString openExtraDataConnection(AppState &state, ServerChecks &checks)
{
    if (mysqlUsesSsh(state)) {
        const QString error = checks.chkSSH(state, true, true);
        if (!error.isEmpty())
            return error;
    }
    auto db = std::make_shared<MySqlClient>();
    state.dbConnection = db;
    // A session that cannot speak utf8mb4 fails to connect.
    if (!db->connect(mysqlConnectOptions(state))) {
        state.dbConnection.reset();
        return AppTexts::ltPanelTab4Msg3() + QStringLiteral(" (2): ") + db->errorMessage();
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
