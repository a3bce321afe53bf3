#pragma once
// App's own bookkeeping that no other subsystem reads: where the settings live,
// the credential store, the menu bindings and the version check's set-up.

#include "core/export/ServerChecks.h"
#include "core/settings/PasswordStore.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class VersionCheck;

struct AppCorePrivate {
    /// Empty: the user's configuration folder.
    QString settingsPath;
    std::unique_ptr<PasswordStore> passwordStore;
    std::unique_ptr<ServerChecks> serverChecks;
    /// The open event has run: this is the program, not a part of it in a test.
    bool started = false;
    /// The settings have been saved at quit.
    bool closed = false;
    /// The settings file could not be read at start: quitting must not overwrite it.
    bool keepSettingsFileAtQuit = false;
    /// The settings file was not read completely at start: the next save keeps
    /// a copy of it first.
    bool keepSettingsFileBeforeSaving = false;
    /// The user has been told that passwords stay for this run only.
    bool toldPasswordsNotKept = false;
    /// Accounts whose password could not be read at start: an empty entry then
    /// means "unknown", and saving must not remove what the store may hold.
    QStringList passwordsNotRead;
    QHash<QString, std::function<bool()>> menuHandlers;
    QUrl versionCheckUrl;
    bool versionCheckUrlSet = false;
    QList<QSslCertificate> versionCheckCaCertificates;
    QPointer<VersionCheck> versionCheck;
};
