#pragma once
// App's own bookkeeping that no other subsystem reads: the services it was
// given, the settings file's life, the menu bindings and the running version
// check.

#include "gui/App.h"
#include "core/export/ServerChecks.h"
#include "core/settings/PasswordStore.h"
#include "core/settings/SettingsStore.h"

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
    /// As given at construction; a missing store or client is made on first use.
    AppServices services;
    /// The open event has run: the settings were read and the main window
    /// shown. Only then is closing the main window a quit that saves the
    /// settings; before the start they are unread, and saving them would
    /// write defaults over the user's file.
    bool started = false;
    /// The settings have been read at start.
    bool settingsRead = false;
    /// A signal asked the program to end.
    bool endRequested = false;
    /// The settings have been saved at quit.
    bool closed = false;
    /// The settings file's life: read, kept, written.
    SettingsStore settings;
    /// The user has been told that passwords stay for this run only.
    bool toldPasswordsNotKept = false;
    /// The user has been told that passwords stay in the settings file.
    bool toldPasswordsInFile = false;
    QHash<QString, std::function<bool()>> menuHandlers;
    QPointer<VersionCheck> versionCheck;
};
