#include "core/export/ConnectionSettings.h"

#include "core/settings/AppState.h"
#include "core/settings/LeadingNumber.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTunnel.h"

#include <cmath>

int portNumber(const QString &text)
{
    // White space before it, a sign and an exponent: " 3.3e3" is port 3300.
    const double v = std::trunc(leadingValue(text, {.blanks = NumberForm::Blanks::AsciiWhiteSpace, .sign = true, .exponent = true}));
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

QString connectFailureText(const MySqlClient &db, const SshLink &link)
{
    // A forward the SSH server refused reaches the client only as a lost
    // connection; the tunnel knows the reason.
    if (link.tunnel && !link.tunnel->errorMessage().isEmpty())
        return link.tunnel->errorMessage();
    return db.errorMessage();
}
