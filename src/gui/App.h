#pragma once
// The one application object: owns the shared state, carries the operations that
// belong to no window and receives the application-level events.

#include "core/settings/AppState.h"
#include "core/settings/SettingsStore.h"
#include "core/export/ExportPlan.h"
#include "core/export/ServerChecks.h"
#include "core/settings/PasswordStore.h"
#include "core/ics/EventCache.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QWidget;

#include <functional>
#include <memory>
#include <optional>

struct AppCorePrivate;
struct ImportOptions;

/// What the program reaches outside itself, given once when App is made. Each
/// left as it is means the program's own.
struct AppServices {
    /// The settings file; empty: "dlpro-prefs.ini" in the user's configuration
    /// folder.
    QString settingsPath = {};
    /// The store that keeps the two passwords; null: the operating system's.
    std::unique_ptr<PasswordStore> passwordStore = {};
    /// What talks to the live servers; null: the real client, with the known
    /// SSH host keys beside the settings file.
    std::unique_ptr<ServerChecks> serverChecks = {};
    /// The version file the start-up check asks; unset: the program's own. An
    /// address that is not HTTPS makes the check end at once, asking nobody.
    std::optional<QUrl> versionCheckUrl = {};
    /// The only certificates the version check trusts; empty: the system's.
    QList<QSslCertificate> versionCheckCaCertificates = {};
};

class App : public QObject, public AppState {
    Q_OBJECT
public:
    explicit App(AppServices services = {}, QObject *parent = nullptr);
    ~App() override;

    /// The application object; there is never a second one.
    static App *instance();

    // Application events.
    void Event_Open();
    /// Saves the settings at quit; once per run, whichever comes first: the
    /// main window closing for good or the end of the event loop.
    void Event_Close();
    /// The main window is closing. When that ends the program, the settings
    /// are saved now, so that a message about them stands over that window.
    void mainWindowClosing(const QWidget *window);
    /// SIGINT, SIGHUP and SIGTERM (Ctrl+C, a closed terminal, the desktop
    /// ending the session) save the settings as at quit and end the program;
    /// the session manager's request to save saves them as at quit.
    void quitOnTerminationSignal();
    /// A signal asked the program to end: it does not go on to its event loop.
    bool endRequested() const;
    void Event_OpenDocument(const QString &path);

    // Menu commands; each reports the item as handled.
    bool _FileClose_Action();
    bool _FileOpen_Action();
    bool _HelpAboutDatelens_Action();
    bool _Preferences_Action();

    // Import.
    void GetFile();
    void ProcessFile();
    void setDateRange();
    static QDateTime StrToDate(const QString &text);
    /// Shows a calendar file chosen or dropped by the user: always read anew
    /// from disk (view changes reuse what was read).
    void openFile(const QString &path);

    // Settings: "R" reads, "S" saves. False when the file could not be read or
    // written (the user has been told). A save keeps the stored passwords
    // unless the user confirmed them as the preferences show them.
    bool Preferences(const QString &mode);
    bool Preferences(const QString &mode, SettingsStore::Passwords passwords);
    /// Quitting saves the settings, unless the file could not be read at start
    /// and has not been saved since.
    bool savesSettingsAtQuit() const;

    // Export.
    void ExportDataCSV();
    /// Inserts one record per list row into the MySQL table; ends with one
    /// message. The extra data fields get the values picked for this run;
    /// without them, the values stored by the last pick.
    void ExportDataMySQL();
    void ExportDataMySQL(const ExtraDataPicks &picks);
    /// The MySQL connection check. The server entry it connected to and the
    /// columns it read are stored in the settings.
    CheckResult chkMySQL(bool getColumns, const HostKeyConfirm &confirm = {});
    /// The SSH login, kept as a session (and a tunnel) in *keep when given:
    /// "" on success, else the message to show. Only the SSH tab's test passes
    /// confirm, which may accept a server's unknown host key.
    QString chkSSH(SshLink *keep, bool makeTunnel, const HostKeyConfirm &confirm = {});
    /// What talks to the live servers.
    ServerChecks &serverChecks();

    /// Shows a message; mode "" OK only, "C" OK and Cancel, "P" without
    /// waiting, anything else waits until closed. Returns the answer: 1 when OK
    /// closed the window, else 0 (Cancel, the close box, or not waited for). A detail (a host
    /// key's fingerprint) stands whole on a line of its own, fixed-width and
    /// selectable; messageSink gets it on the message's last line.
    int showMessage(const QString &message, const QString &mode = QString(), const QString &detail = QString());

    /// When set, messages go here instead of the message window: for a run
    /// with nobody to answer it (the view benchmark); its result is the answer.
    std::function<int(const QString &message, const QString &mode)> messageSink;

    /// The calendar file's events last read, keyed by its exact path.
    EventCache lineCache;

    // Settings file and credential store.
    /// Where the settings file lives.
    QString settingsPath() const;
    /// The store that keeps the two passwords.
    PasswordStore &passwordStore();

    // Menus.
    /// Binds the menu items "FileClose", "FileOpen", "HelpAboutDatelens" and
    /// "Preferences" to App's handlers (once, at start-up).
    void addMenuHandlers();
    /// The handler bound to a menu item name; empty when none is bound.
    std::function<bool()> menuHandler(const QString &itemName) const;

    // Start-up version check and the program's web page.
    /// Asks the version file (HTTPS) whether a newer version exists, without
    /// blocking; a newer one is offered with a question. Emits
    /// versionCheckFinished when done, whatever the outcome.
    void startVersionCheck();
    /// Opens the program's web page in the browser.
    void openWebPage();

signals:
    void versionCheckFinished();

private:
    /// Saves as at quit and ends the running event loops.
    void endNow();
    /// The part of ProcessFile that reads the file (when not cached) and shows its rows.
    void showFile(ImportOptions &options);
    void versionCheckReplied(bool ok, const QString &reply);
    std::unique_ptr<AppCorePrivate> m_d;
};
