#include "export/ServerChecks.h"

namespace {
// Stands in until the MySQL and SSH client is built in: every check says so.
class UnavailableChecks final : public ServerChecks {
    static QString text() { return QStringLiteral("The MySQL and SSH connection is not available in this build."); }
public:
    QString chkMySQL(AppState &, bool) override { return text(); }
    QString chkSSH(AppState &, bool, bool, const HostKeyConfirm &) override { return text(); }
    QString testQuery(const AppState &, const QString &) override { return text(); }
};
}

std::unique_ptr<ServerChecks> makeServerChecks() { return std::make_unique<UnavailableChecks>(); }
