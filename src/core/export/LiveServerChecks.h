#pragma once
// The checks against the real servers: the SSH login and tunnel, the MySQL
// connection check and the query test. Every way out closes what it opened.

#include "core/export/ServerChecks.h"

#include <QString>

#include <functional>
#include <memory>

class SshSession;
class SshTunnel;

struct ServerCheckOptions {
    /// Where the known SSH host keys are kept (asked at each check, as the
    /// settings folder may change).
    std::function<QString()> knownHostsFile;
    /// Wait limit of each SSH step (connect, handshake, login), milliseconds.
    int sshTimeoutMs = 30000;
    /// Seconds for a MySQL connection and for a statement's answer.
    int mysqlConnectTimeout = 30;
    int mysqlReadTimeout = 60;
    /// The tunnel's usual local port; a free one is taken when it is busy.
    int tunnelPort = 33070;
};

class LiveServerChecks final : public ServerChecks {
public:
    explicit LiveServerChecks(ServerCheckOptions options);

    CheckResult chkMySQL(const AppState &state, bool getColumns, HeldConnection *extraData = nullptr,
                         const HostKeyConfirm &confirm = {}) override;
    QString chkSSH(const AppState &state, SshLink *keep, bool makeTunnel, const HostKeyConfirm &confirm = {}) override;
    QString testQuery(const AppState &state, const QString &statement) override;
    QString certificateFile() const override;

private:
    QString openSsh(const AppState &state, bool makeTunnel, const HostKeyConfirm &confirm, SshLink &link);
    QString checkHostKey(SshSession &session, const QString &host, int port, const HostKeyConfirm &confirm);
    QString knownHostsFile() const;

    ServerCheckOptions m_options;
};

/// The known-hosts file that belongs to a settings file: beside it.
QString knownHostsFileFor(const QString &settingsFile);
/// The real checks with these options.
std::unique_ptr<ServerChecks> makeServerChecks(ServerCheckOptions options);
