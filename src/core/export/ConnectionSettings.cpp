#include "core/export/ConnectionSettings.h"

#include "core/settings/AppState.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTunnel.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The numeric value of a text's leading number, 0 when it starts with none.
double numericValue(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

} // namespace

int portNumber(const QString &text)
{
    const double v = std::trunc(numericValue(text));
    return v >= 1 && v <= 65535 ? int(v) : 0;
}

bool mysqlUsesSsh(const AppState &state) { return state.MySQL.usesSsh(); }

MySqlConnectOptions mysqlConnectOptions(const AppState &state, const SshLink &link)
{
    MySqlConnectOptions o;
    o.host = state.MySQL.server;
    o.port = portNumber(state.MySQL.port);
    if (mysqlUsesSsh(state)) {
        o.host = SshTunnel::localAddress();
        o.port = link.tunnel ? link.tunnel->localPort() : 0;
    }
    o.user = state.MySQL.user;
    o.password = state.MySQL.password;
    o.database = state.MySQL.database;
    return o;
}

void SshLink::stop()
{
    if (tunnel)
        tunnel->cancel();
    if (session)
        session->disconnect();
    session.reset();
}
