#pragma once
// The operating system's credential store as the settings see it: keep, read and
// remove one secret under an account name of the program's service.

#include <QString>

class PasswordStore {
public:
    enum class Result {
        Ok,          ///< done; for a read, the secret was found
        NotFound,    ///< a read found no secret under that name
        Unavailable, ///< no credential store is there, or it refused
        NoAnswer,    ///< the store did not answer in time; it is not asked again this run
        Locked       ///< the store is locked: what it keeps cannot be read
    };

    virtual ~PasswordStore() = default;
    virtual Result read(const QString &account, QString *secret) = 0;
    virtual Result write(const QString &account, const QString &secret) = 0;
    virtual Result remove(const QString &account) = 0;
};

/// The account names of the two passwords.
namespace PasswordAccounts {
inline const QString mysql = QStringLiteral("mysql-password");
inline const QString ssh = QStringLiteral("ssh-password");
}
