#pragma once
// A credential store that keeps its secrets in memory for the test's run: the
// desktop's store is a service of its own (its tests run against a real one),
// and the roads through the windows need none.

#include "core/settings/PasswordStore.h"

#include <QMap>
#include <QString>

struct MemoryStore : PasswordStore {
    MemoryStore() : secrets(own_) {}
    /// Over a map the test keeps, so that it outlives the App that owns the store.
    explicit MemoryStore(QMap<QString, QString> &shared) : secrets(shared) {}

    Result read(const QString &account, QString *secret) override
    {
        if (!secrets.contains(account))
            return Result::NotFound;
        *secret = secrets.value(account);
        return Result::Ok;
    }
    Result write(const QString &account, const QString &secret) override
    {
        secrets[account] = secret;
        return Result::Ok;
    }
    Result remove(const QString &account) override
    {
        secrets.remove(account);
        return Result::Ok;
    }

private:
    QMap<QString, QString> own_;

public:
    QMap<QString, QString> &secrets;
};
