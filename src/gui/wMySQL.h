#pragma once
// The extra-data window: before a MySQL export the user picks one value for
// each of up to three extra data fields, offered as static text or as the rows
// of the field's query. The window holds the database connection (and the SSH
// session) while it is open and tears both down on every way it closes.

#include "core/export/Connections.h"

#include "gui/SingleWindow.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;

class wMySQL : public QDialog, public SingleWindow<wMySQL> {
    Q_OBJECT
public:
    /// Opens the window (connects and fills the popups), then shows it modally;
    /// returns when it has closed.
    void showModal();
    /// The opening alone, without the modal loop: connects and fills label and
    /// popup of each field in turn, telling the user of a failure.
    void Event_Open();

    /// The id chosen in popup n (1..3): the id of the selected query row, or the
    /// selected static text before its first " - ", trimmed; empty when none.
    QString chosenId(int n) const;

    /// The connection (and SSH link) the opening made, held until the window closes.
    HeldConnection &connection() { return m_connection; }

    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    /// The controls have been fitted to the desktop's font.
    bool m_fitted = false;

private:
    friend class SingleWindow<wMySQL>;
    wMySQL();

    void btnPrefCancel_Action();
    void btnExportMySQL_Action();
    void MySQLExtraPopup1_Change();
    void MySQLExtraPopup2_Change();
    /// Fills popup 1; returns the error text (empty on success).
    QString setPopup1();
    void setPopup2();
    void setPopup3();

    QComboBox *popup(int n) const;
    QLabel *label(int n) const;
    /// Fills label n and popup n; returns the error text.
    QString fillPopup(int n);
    /// Closes the connection and the SSH session the opening made; runs once.
    void Event_Close();

    QPushButton *btnPrefCancel = nullptr;
    QPushButton *btnExportMySQL = nullptr;
    QTabWidget *TabPanel1 = nullptr;
    QFrame *Separator1 = nullptr;
    QComboBox *MySQLExtraPopup1 = nullptr, *MySQLExtraPopup2 = nullptr, *MySQLExtraPopup3 = nullptr;
    QLabel *MySQLExtraF1 = nullptr, *MySQLExtraF2 = nullptr, *MySQLExtraF3 = nullptr;
    QLabel *Label9 = nullptr, *Label8 = nullptr;

    /// Stage of the opening: 0 at its start, 2 once popup 1 is filled, 3 once
    /// popup 2 is filled. Popup 2 fills only from stage 2, popup 3 only at 3.
    int allowedToShow = 0;
    bool m_closed = false;
    HeldConnection m_connection;
};
