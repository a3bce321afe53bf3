#pragma once
// The main window: the occurrence list with its column check boxes, separator
// choice, date-range buttons and export buttons. Window1::instance() lays out
// a new window, creates its controls and runs its open event (which sets the
// date range, the separator choice and the check boxes from App); it does not
// show it: App's open event does.

#include "core/occurrences/OccurrenceTable.h"

#include "gui/SingleWindow.h"

#include <QDateTime>
#include <QMainWindow>

class App;
class OccurrenceModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QToolButton;
struct ColumnContent;

class Window1 : public QMainWindow, public SingleWindow<Window1> {
    Q_OBJECT
public:
    /// Shows a rebuilt list: columns, rows, sort column, and widths that follow
    /// its contents. A table that names a file enables the list and puts the
    /// name in the title. Returns the width the window needs for the columns.
    int showOccurrences(OccurrenceTable table);
    /// Writes the captions of the two date buttons.
    void setDateCaptions(const QString &from, const QString &to);
    /// Text of the chosen row of the separator choice ("," or ".").
    QString separatorText() const;
    /// The direction the list is sorted in; a rebuild keeps it.
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    /// Widens the window to width when it is narrower (never narrows it, never
    /// beyond the screen that shows it).
    void widenTo(int width);

    /// The list's rows and headings as shown (after sorting, removal,
    /// renumbering); what the copy and the exports read.
    const OccurrenceModel &listModel() const { return *m_model; }
    QTableView *listView() const { return Listbox1; }

    /// Size of the content area (below the menu bar) at opening and at least.
    static constexpr int kOpenWidth = 980, kOpenHeight = 718;
    static constexpr int kMinWidth = 980, kMinHeight = 600;

    /// Rebuilds the list after a view change: the one road every view change
    /// takes (column boxes, separator, date buttons, OK in the preferences).
    static void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class SingleWindow<Window1>;
    explicit Window1(QWidget *parent = nullptr);
    void opening() { Event_Open(); }

    void Layout();
    void installMenuBar();
    void CreateControls();
    void Event_Open();
    /// Grows the controls for the desktop's font and fits the window to the
    /// screen it opens on.
    void fitToDesk();
    /// Where the list begins, below the date bar.
    int listTop() const;
    void layoutContent(const QSize &size, const QSize &oldSize);
    void centre(int contentWidth);
    QVector<int> drawnColumnWidths(const QVector<ColumnContent> &columns) const;

    // Control handlers.
    void columnBox_Action(QCheckBox *box, int dataColumn);
    void PopupMenu1_Change();
    void Listbox1_ColumnSorted(int column);
    bool Listbox1_KeyDown(int key);
    void imgBtnRenumber_MouseDown();
    void btnExportCLIP_Action();
    /// The whole list as shown onto the clipboard; the button confirms it with
    /// a message, the copy key does not interrupt the user with one.
    void copyList(bool confirm);
    /// The export buttons' guard: an empty list says there is nothing to export.
    bool refuseEmptyList(App *app);
    void btnExportCSV_Action();
    void btnExportMySQL_Action();
    void btnDateFrom_Action();
    void btnDateTo_Action();
    /// Lets the user pick one end of the range (the start when from).
    void pickRangeEnd(bool from);
    /// Shows the new range on the date buttons and rebuilds when a date changed.
    void dateRangePicked(const QDateTime &oldFrom, const QDateTime &oldTo);

    void openDroppedFile(const QString &path);
    bool listHasRows() const;

    OccurrenceModel *m_model = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTableView *Listbox1 = nullptr;
    QGroupBox *gbExport = nullptr;
    QCheckBox *cbLineNo = nullptr, *cbDateF = nullptr, *cbTimeF = nullptr, *cbTimeT = nullptr,
              *cbDateT = nullptr, *cbHours = nullptr, *cbDescr = nullptr, *cbSummary = nullptr,
              *cbCategories = nullptr, *cbLocation = nullptr, *cbAttendees = nullptr;
    QComboBox *PopupMenu1 = nullptr;
    QPushButton *btnExportCSV = nullptr, *btnExportMySQL = nullptr, *btnExportCLIP = nullptr;
    QToolButton *imgBtnRenumber = nullptr;
    QWidget *cvDates = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *btnDateFrom = nullptr, *btnDateTo = nullptr;

    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
