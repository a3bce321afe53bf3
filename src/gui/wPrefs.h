#pragma once
// The preferences dialog: five tabs (General, SSH Connection, MySQL Connection,
// MySQL Column Mapping, MySQL Queries) over App's settings. It fills itself from
// App when it opens; OK stores every tab, saves the settings file and rebuilds
// the list, Cancel only closes. A few choices reach App at once: the text
// qualifier, the SSH fields when the user leaves them, the "Use SSH" switch and
// what a connection test stores. Every control carries its name as object name.

#include "core/settings/Settings.h"

#include "gui/SingleWindow.h"

#include <QDialog>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class App;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class wPrefs : public QDialog, public SingleWindow<wPrefs> {
    Q_OBJECT
public:
    static constexpr int kWidth = 712, kHeight = 442;

    /// Stores ("S") or fills (any other mode) the SSH tab; stores nothing while
    /// the dialog is still filling itself.
    void setgetSSH(const QString &mode);
    /// Stores ("S") the MySQL tab, the mapping and the query tab, or fills
    /// (any other mode) the MySQL tab.
    void setgetMySQL(const QString &mode);
    /// Fills the pop-ups, the unit and the query tab from App.
    void setPopupMenus();
    /// Tries one statement against the stored connection and shows the outcome.
    void execSQL(const QString &statement);

    /// 0 while the opening fills the controls, 1 afterwards.
    qint64 changeEventAllowed = 0;

    /// Where each control stands in the window (its tab's page moves it there).
    QRect layoutRect(const QWidget *control) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class SingleWindow<wPrefs>;
    wPrefs();
    /// Fills the controls from App; runs the connection check of App's server
    /// interface.
    void opening();

    void Layout();
    void CreateControls();
    void Event_Open();
    void placeControls();
    /// The places have been fitted to the desktop's font and screen.
    bool m_fitted = false;

    // Handlers.
    void btnPrefOk_Action();
    void btnPrefCancel_Action();
    void prefTextQualifierPopup_Change();
    void prefUseSSH_Action(bool on);
    void btnMySQLtest_Action();
    void btnSSHtest_Action();
    void prefSSHfield_LostFocus();
    void prefExtraData_LostFocus(int n);
    void prefExtraB_Action(int n);

    /// Runs a handler so that no failure escapes it: a failure becomes a message.
    template <typename F> void guarded(F &&handler);

    // Builders: each control is registered under its name with its place.
    QLabel *label(QWidget *page, const char *name, const QString &text, QRect r,
                  Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter);
    QLineEdit *field(QWidget *page, const char *name, QRect r, bool password = false);
    QComboBox *popup(QWidget *page, const char *name, QRect r);
    void separator(QWidget *page, const char *name, QRect r);
    QCheckBox *checkBox(QWidget *page, const char *name, const QString &text, QRect r);
    QPushButton *button(QWidget *page, const char *name, const QString &text, QRect r);
    void place(QWidget *control, QRect r);

    App *m_app = nullptr;
    /// What the server field held before "Use SSH" put the tunnel's end in it.
    QString m_serverBeforeSSH;
    /// The mappings whose column the table no longer has, as the MySQL tab's
    /// label names them; empty when none was lost.
    QString m_lostMappings;
    /// The last connection check read the table's columns: a mapping the list
    /// lacks is then known to have lost its column.
    bool m_columnsRead = false;
    /// The mapping as the dialog found it: Cancel puts it back, whatever the
    /// connection tests stored meanwhile.
    ColumnMapping m_mappingAtOpen;
    /// What the MySQL tab's label reports besides the lost mappings.
    QString m_mysqlInfo;
    void showMySQLinfo(const QString &text);
    /// An information label in a place that scrolls when the text is longer.
    QLabel *infoLabel(QWidget *page, const char *name, QRect r);
    /// Shows a check's outcome in an information label.
    void showInfo(QLabel *label, const QString &text);
    std::vector<std::pair<QWidget *, QRect>> m_places;

    QTabWidget *TabPanel1 = nullptr;
    QPushButton *btnPrefCancel = nullptr, *btnPrefOk = nullptr;
    // General.
    QComboBox *prefDateRangePopup = nullptr, *prefTextQualifierPopup = nullptr;
    // SSH Connection.
    QLineEdit *prefSSHserver = nullptr, *prefSSHport = nullptr, *prefSSHuser = nullptr, *prefSSHpass = nullptr;
    QCheckBox *prefSSHsavepw = nullptr;
    QPushButton *btnSSHtest = nullptr;
    QLabel *infoSSHerror = nullptr;
    // MySQL Connection.
    QCheckBox *prefUseSSH = nullptr;
    QLineEdit *prefMySQLserver = nullptr, *prefMySQLport = nullptr, *prefMySQLuser = nullptr,
              *prefMySQLpass = nullptr, *prefMySQLdb = nullptr, *prefMySQLtable = nullptr;
    QPushButton *btnMySQLtest = nullptr;
    QLabel *infoMySQLerror = nullptr;
    // MySQL Column Mapping: the pop-up of data column N is prefPopup[N] (none for 1
    // and 3), the unit's is prefPopup[11].
    QComboBox *prefPopup[12] = {};
    QString m_mappingCaption[12];
    QLineEdit *prefUnit = nullptr;
    QCheckBox *prefCheckID = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label21 = nullptr, *Label22 = nullptr;
    // MySQL Queries: index n - 1 for extra data field n.
    QLineEdit *prefExtraF[3] = {};
    QComboBox *prefExtraPopup[3] = {};
    QPlainTextEdit *prefExtraData[3] = {};
    QPushButton *prefExtraB[3] = {};
};
