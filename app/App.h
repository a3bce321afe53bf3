#pragma once
// The one application object: owns the shared state, carries the operations that
// belong to no window and receives the application-level events.

#include "app/AppState.h"
#include "app/AppTexts.h"
#include "import/LineCache.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class App : public QObject, public AppState, public AppTexts {
    Q_OBJECT
public:
    explicit App(QObject *parent = nullptr);
    ~App() override;

    /// The application object; there is never a second one.
    static App *instance();

    // Application events.
    void Event_Open();
    void Event_Close();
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

    // Settings: "R" reads, "S" saves.
    void Preferences(const QString &mode);

    // Export.
    void ExportDataCSV();

    /// Shows a message; mode "" OK only, "C" OK and Cancel (answer in msgOK),
    /// "P" without waiting, anything else waits until closed.
    void showMessage(const QString &message, const QString &mode = QString());

    /// When set, messages go here instead of the message window (tests, batch
    /// use); its result becomes msgOK.
    std::function<int(const QString &message, const QString &mode)> messageSink;

    /// The calendar file's lines last read, keyed by its exact path.
    LineCache lineCache;
};
