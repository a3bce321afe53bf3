#pragma once
// PasswordStore over QtKeychain (the Secret Service on Linux). Each call waits
// for its job in a local event loop, so it needs a running QCoreApplication.

#include "core/settings/PasswordStore.h"

class KeychainStore : public PasswordStore {
public:
    /// service names the program's entries in the store.
    explicit KeychainStore(QString service);

    Result read(const QString &account, QString *secret) override;
    Result write(const QString &account, const QString &secret) override;
    Result remove(const QString &account) override;

    /// Why the last call ended Unavailable, for the message to the user.
    QString lastError() const { return m_lastError; }
    /// How long a call waits for the store's answer.
    static constexpr int kAnswerWaitSeconds = 5;

private:
    /// Notes a store that did not answer, so that it is not waited for again.
    Result heard(Result r);

    QString m_service;
    QString m_lastError;
    bool m_silent = false;
};
