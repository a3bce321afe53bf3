#include "gui/Window1.h"
#include "gui/ScreenFit.h"
#include "gui/Pictures.h"
#include "gui/TextColour.h"

#include "gui/MenuBar1.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "gui/wMySQL.h"
#include "core/ics/DateText.h"
#include "core/ics/FileTypes.h"
#include "core/occurrences/ColumnWidths.h"
#include "core/occurrences/DataColumn.h"
#include "gui/OccurrenceModel.h"
#include "gui/wCalendar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <unistd.h>


namespace {

// Layout of the content area at its opening size.
constexpr QRect kListRect(20, 83, 940, 479);
constexpr QRect kGroupRect(20, 574, 940, 124);
constexpr QRect kDatesRect(53, 10, 877, 61);
constexpr QRect kRenumberRect(29, 47, 14, 16);

// A child's rectangle given in window coordinates, placed in its parent.
QRect inParent(const QRect &parent, int left, int top, int width, int height)
{
    return QRect(left - parent.left(), top - parent.top(), width, height);
}

QStringList localIcsFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (FileTypes::accepts(path))
            files.append(path);
    }
    return files;
}

QDate lastDayOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1);
}

} // namespace

Window1::Window1(QWidget *parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

void Window1::installMenuBar()
{
    // The application's one menu bar is installed here, before the window takes
    // its size, so that the content area below it keeps the sizes of the layout.
    setMenuBar(MenuBar1::instance());
}

void Window1::Layout()
{
    installMenuBar();
    setWindowTitle(QStringLiteral("Untitled"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setMinimumSize(kMinWidth, kMinHeight);
    m_content->installEventFilter(this);
    // The content scrolls where the screen is too small for the controls even
    // with the list at its shortest (a scaled laptop screen).
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("contentScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_content);
    setCentralWidget(m_scroll);
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setMaximumSize(32000, 32000 + menuHeight);
    resize(kOpenWidth, kOpenHeight + menuHeight);
}

void Window1::fitToDesk()
{
    // A larger desktop font: the column boxes, the pop-up and the buttons
    // grow as much as their captions need, the export group with them.
    screenfit::growGroupWithTexts(gbExport, kGroupRect.size());
    screenfit::growGroupWithTexts(cvDates, kDatesRect.size());
    // The room the screen leaves: the list gives up height first, down to a
    // few rows; what the controls need beyond that scrolls.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QSize room = screenfit::room(this) - QSize(0, menuHeight);
    const int top = listTop();
    const int shortest = top + 3 * 22 + 12 + gbExport->height() + 20;
    const int usual = kMinHeight + (gbExport->height() - kGroupRect.height()) + (top - kListRect.top());
    const QSize least(std::max(kMinWidth, gbExport->width() + 2 * kGroupRect.left()),
                      std::max(shortest, std::min(usual, room.height())));
    m_content->setMinimumSize(least);
    setMinimumSize(std::min(least.width(), room.width()), std::min(least.height(), room.height()) + menuHeight);
    const QSize open(std::max(least.width(), kOpenWidth),
                     std::max(least.height(), kOpenHeight + (usual - kMinHeight)));
    resize(open.boundedTo(room) + QSize(0, menuHeight));
    layoutContent(m_content->size(), QSize());
}

int Window1::listTop() const
{
    // Below the date bar, as far as the date bar grew.
    return kListRect.top() + (cvDates->height() - kDatesRect.height());
}

void Window1::CreateControls()
{
    m_model = new OccurrenceModel(this);

    Listbox1 = new QTableView(m_content);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setGeometry(kListRect);
    Listbox1->setModel(m_model);
    Listbox1->setEnabled(false);
    Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listbox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setShowGrid(true);
    Listbox1->setWordWrap(false);
    // Tab leaves the list for the next control, as everywhere else in the
    // window; the arrows move within it.
    Listbox1->setTabKeyNavigation(false);
    Listbox1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Listbox1->verticalHeader()->hide();
    Listbox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Listbox1->verticalHeader()->setDefaultSectionSize(22);
    Listbox1->verticalHeader()->setMinimumSectionSize(22);
    QHeaderView *header = Listbox1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    Listbox1->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::SortOrder order = (column == m_sortSection && m_sortOrder == Qt::AscendingOrder)
                ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortSection = column;
        m_sortOrder = order;
        Listbox1->horizontalHeader()->setSortIndicator(column, order);
        m_model->sort(column, order);
        Listbox1_ColumnSorted(column);
    });

    gbExport = new QGroupBox(AppTexts::ltWin1Label2(), m_content);
    gbExport->setObjectName(QStringLiteral("gbExport"));
    gbExport->setGeometry(kGroupRect);

    struct ColumnBox { QCheckBox **box; const char *name; int left, top, width; QString (*caption)(); int dataColumn; };
    const ColumnBox boxes[] = {
        {&cbLineNo, "cbLineNo", 33, 604, 85, &AppTexts::ltPanelTab0CLine, ColLineNo},
        {&cbDateF, "cbDateF", 130, 604, 117, &AppTexts::ltPanelTab0CFDate, ColFromDate},
        {&cbTimeF, "cbTimeF", 130, 633, 117, &AppTexts::ltPanelTab0CFTime, ColBegin},
        {&cbTimeT, "cbTimeT", 256, 633, 117, &AppTexts::ltPanelTab0CTTime, ColEnd},
        {&cbDateT, "cbDateT", 256, 604, 117, &AppTexts::ltPanelTab0CTDate, ColToDate},
        {&cbHours, "cbHours", 634, 633, 117, &AppTexts::ltPanelTab0CHours, ColHours},
        {&cbDescr, "cbDescr", 382, 633, 117, &AppTexts::ltPanelTab0CDescr, ColDescription},
        {&cbSummary, "cbSummary", 382, 604, 117, &AppTexts::ltPanelTab0CSummary, ColSummary},
        {nullptr, "PopupMenu1", 0, 0, 0, nullptr, -1},
        {&cbCategories, "cbCategories", 508, 604, 117, &AppTexts::ltPanelTab0CCatg, ColCategories},
        {&cbLocation, "cbLocation", 508, 633, 117, &AppTexts::ltPanelTab0CLoc, ColLocation},
        {&cbAttendees, "cbAttendees", 634, 604, 117, &AppTexts::ltPanelTab0CAttnd, ColAttendees},
    };
    for (const ColumnBox &entry : boxes) {
        if (!entry.box) {
            PopupMenu1 = new QComboBox(gbExport);
            PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
            PopupMenu1->addItems({QStringLiteral(","), QStringLiteral(".")});
            PopupMenu1->setCurrentIndex(0);
            PopupMenu1->setGeometry(inParent(kGroupRect, 33, 632, 54, 20));
            connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
            continue;
        }
        auto *box = new QCheckBox(entry.caption(), gbExport);
        box->setObjectName(QLatin1String(entry.name));
        box->setGeometry(inParent(kGroupRect, entry.left, entry.top, entry.width, 20));
        box->setChecked(true);
        const int column = entry.dataColumn;
        connect(box, &QCheckBox::clicked, this, [this, box, column] { columnBox_Action(box, column); });
        *entry.box = box;
    }

    auto makeButton = [&](const char *name, const QString &caption, QWidget *parent, const QRect &rect) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(rect);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    btnExportCSV = makeButton("btnExportCSV", AppTexts::ltWin1Btn1(), gbExport, inParent(kGroupRect, 763, 634, 184, 20));
    btnExportMySQL = makeButton("btnExportMySQL", AppTexts::ltWin1Btn2(), gbExport, inParent(kGroupRect, 763, 665, 184, 20));
    btnExportCLIP = makeButton("btnExportCLIP", AppTexts::ltWin1Btn0(), gbExport, inParent(kGroupRect, 763, 603, 184, 20));
    connect(btnExportCSV, &QPushButton::clicked, this, [this] { btnExportCSV_Action(); });
    connect(btnExportMySQL, &QPushButton::clicked, this, [this] { btnExportMySQL_Action(); });
    connect(btnExportCLIP, &QPushButton::clicked, this, [this] { btnExportCLIP_Action(); });

    imgBtnRenumber = new QToolButton(m_content);
    imgBtnRenumber->setObjectName(QStringLiteral("imgBtnRenumber"));
    imgBtnRenumber->setGeometry(kRenumberRect);
    imgBtnRenumber->setIcon(QIcon(readablePicture(Pictures::Reload(), drawnBackgrounds(m_content))));
    imgBtnRenumber->setIconSize(kRenumberRect.size());
    imgBtnRenumber->setAutoRaise(true);
    imgBtnRenumber->setFocusPolicy(Qt::NoFocus);
    imgBtnRenumber->setToolTip(AppTexts::ltWin1Tooltip1());
    imgBtnRenumber->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    imgBtnRenumber->setVisible(false);
    imgBtnRenumber->setEnabled(false);
    connect(imgBtnRenumber, &QToolButton::pressed, this, [this] { imgBtnRenumber_MouseDown(); });

    cvDates = new QWidget(m_content);
    cvDates->setObjectName(QStringLiteral("cvDates"));
    cvDates->setGeometry(kDatesRect);
    cvDates->setFocusPolicy(Qt::NoFocus);

    auto makeLabel = [&](const char *name, const QString &caption, const QRect &rect) {
        auto *l = new QLabel(caption, cvDates);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(rect);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setWordWrap(false);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        setTextColour(l, QColor(0x00, 0x00, 0x00));
        return l;
    };
    Label1 = makeLabel("Label1", AppTexts::ltWin1Label1(), inParent(kDatesRect, 153, 15, 262, 20));
    btnDateFrom = makeButton("btnDateFrom", QStringLiteral("..."), cvDates, inParent(kDatesRect, 427, 13, 132, 22));
    Label2 = makeLabel("Label2", AppTexts::ltPanelTab0CTDate(), inParent(kDatesRect, 153, 43, 262, 20));
    btnDateTo = makeButton("btnDateTo", QStringLiteral("..."), cvDates, inParent(kDatesRect, 427, 41, 132, 22));
    connect(btnDateFrom, &QPushButton::clicked, this, [this] { btnDateFrom_Action(); });
    connect(btnDateTo, &QPushButton::clicked, this, [this] { btnDateTo_Action(); });
    // Tab follows the window from top to bottom: the range, the list, the
    // column boxes row by row, the buttons.
    const QList<QWidget *> tabChain{btnDateFrom, btnDateTo, Listbox1,
                                    cbLineNo, cbDateF, cbDateT, cbSummary, cbCategories, cbAttendees,
                                    PopupMenu1, cbTimeF, cbTimeT, cbDescr, cbLocation, cbHours,
                                    btnExportCLIP, btnExportCSV, btnExportMySQL};
    for (qsizetype i = 1; i < tabChain.size(); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);
}

void Window1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    screenfit::keepOnScreen(this);
}

void Window1::Event_Open()
{
    App *app = App::instance();
    btnExportMySQL->setVisible(true);
    btnExportMySQL->setEnabled(true);
    if (app)
        app->setDateRange();
    setAcceptDrops(true);
    const QString decSep = app ? app->decSep : QStringLiteral(",");
    // Selecting a row that is not the current one runs the change handler, as a
    // choice of the user would.
    PopupMenu1->setCurrentIndex(decSep == QLatin1String(",") ? 0 : 1);

    auto shown = [app](int column) {
        // A flag not yet read counts as shown, the settings' default.
        return !app || column >= app->colStatus.size() || app->colStatus.at(column) > 0;
    };
    cbLineNo->setChecked(shown(ColLineNo));
    imgBtnRenumber->setVisible(shown(ColLineNo));
    imgBtnRenumber->setEnabled(shown(ColLineNo));
    const std::pair<QCheckBox *, int> others[] = {
        {cbDateF, ColFromDate}, {cbTimeF, ColBegin}, {cbDateT, ColToDate}, {cbTimeT, ColEnd},
        {cbSummary, ColSummary}, {cbCategories, ColCategories}, {cbDescr, ColDescription},
        {cbLocation, ColLocation}, {cbAttendees, ColAttendees}, {cbHours, ColHours}};
    for (const auto &[box, column] : others)
        box->setChecked(shown(column));
    setWindowTitle(QStringLiteral("Untitled"));
    fitToDesk();
}

// ---------------------------------------------------------------- geometry

bool Window1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize && Listbox1) {
        auto *re = static_cast<QResizeEvent *>(event);
        layoutContent(re->size(), re->oldSize());
    } else if (watched == Listbox1 && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // The copy key copies what the Copy button copies, not the one cell a
        // table would.
        if (ke->matches(QKeySequence::Copy)) {
            copyList(false);
            return true;
        }
        if (Listbox1_KeyDown(ke->key()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::layoutContent(const QSize &size, const QSize &oldSize)
{
    // The list follows all four edges; the export group keeps its distance to
    // the bottom edge; the date bar and the renumber button stay where they are.
    const int groupTop = size.height() - (kOpenHeight - kGroupRect.bottom() - 1) - gbExport->height();
    const int top = listTop();
    Listbox1->setGeometry(kListRect.left(), top, size.width() - 2 * kListRect.left(),
                          groupTop - (kGroupRect.top() - kListRect.bottom() - 1) - top);
    gbExport->move(gbExport->x(), groupTop);
    // The first size the window takes is its layout size, not a change.
    if (oldSize.isValid() && oldSize != size)
        centre(size.width());
}

void Window1::centre(int contentWidth)
{
    cvDates->move(int(contentWidth / 2.0 - cvDates->width() / 2.0), cvDates->y());
    gbExport->move(int(contentWidth / 2.0 - gbExport->width() / 2.0), gbExport->y());
}

void Window1::widenTo(int width)
{
    const int contentWidth = m_content->width();
    if (contentWidth >= width)
        return;
    int target = width;
    if (QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        const int frameExtra = frameGeometry().width() - geometry().width();
        const int chrome = this->width() - contentWidth;
        target = std::min(target, avail.width() - frameExtra - chrome);
        if (target <= contentWidth)
            return;
        resize(this->width() + (target - contentWidth), height());
        // Keep the widened window on its screen.
        const QRect frame = frameGeometry();
        if (frame.right() > avail.right())
            move(std::max(avail.left(), avail.right() + 1 - frame.width()), pos().y());
        return;
    }
    resize(this->width() + (target - contentWidth), height());
}

// ---------------------------------------------------------------- list

// The columns' widths as their longest cells need them in the list's font: 8
// pixels a character is narrower than a desktop's larger font draws, and a cut
// date is unreadable. The counted width stays where it suffices, so the list
// looks the same under the usual font; a text too long for the widest column
// is still cut.
QVector<int> Window1::drawnColumnWidths(const QVector<ColumnContent> &columns) const
{
    const QFontMetricsF fm(Listbox1->font());
    // The cells' digits stand for any digit: take the widest the font has.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest))
            widest = QChar(d);
    // The room a cell leaves its text: the style's margin on either side, and
    // the grid line.
    const int margins = 2 * (Listbox1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Listbox1) + 1)
        + (Listbox1->showGrid() ? 1 : 0);
    QVector<int> widths;
    for (const ColumnContent &column : columns) {
        qreal text = 0;
        if (column.width < kMaxColumnWidth)
            for (QString form : column.longest) {
                form.replace(u'0', widest);
                text = std::max(text, fm.horizontalAdvance(form));
            }
        const int needed = int(std::ceil(text)) + margins;
        widths.append(text > 0 ? std::max(column.width, std::min(needed, kMaxColumnWidth)) : column.width);
    }
    return widths;
}

int Window1::showOccurrences(OccurrenceTable table)
{
    const int sortColumn = table.sortColumn;
    const Qt::SortOrder sortOrder = table.sortOrder;
    // Widths follow the contents of a list from a file.
    const QVector<int> widths = drawnColumnWidths(listColumnContents(table));
    const QString fileName = table.fileName;
    m_model->setTable(std::move(table));

    QHeaderView *header = Listbox1->horizontalHeader();
    // A column is never narrower than its heading (with the sort mark), so no
    // heading is cut off.
    QVector<int> given(m_model->columnCount());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        given[c] = std::max(widths.value(c), header->sectionSizeHint(c));
        header->resizeSection(c, given[c]);
    }
    if (sortColumn >= 0 && sortColumn < m_model->columnCount()) {
        m_sortSection = sortColumn;
        m_sortOrder = sortOrder;
    } else {
        m_sortSection = -1;
        m_sortOrder = Qt::AscendingOrder;
    }
    header->setSortIndicator(m_sortSection, m_sortOrder);
    if (!fileName.isEmpty()) {
        Listbox1->setEnabled(true);
        setWindowTitle(fileName);
    }
    // The widths the columns got, headings included; and never less than the
    // list's edges and its vertical scroll bar leave the columns.
    int columns = 0;
    for (int w : given)
        columns += w;
    const int edges = 2 * kListRect.x() + 2 * Listbox1->frameWidth()
        + Listbox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Listbox1);
    return std::max(tableWidth(given), edges + columns);
}

void Window1::setDateCaptions(const QString &from, const QString &to)
{
    btnDateFrom->setText(from);
    btnDateTo->setText(to);
}

QString Window1::separatorText() const { return PopupMenu1->currentText(); }

bool Window1::listHasRows() const { return m_model->rowCount() > 0; }

void Window1::rebuild()
{
    if (App *app = App::instance())
        app->ProcessFile();
}

void Window1::columnBox_Action(QCheckBox *box, int dataColumn)
{
    App *app = App::instance();
    const int flag = box->isChecked() ? 1 : 0;
    if (app) {
        while (app->colStatus.size() < DataColumnCount)
            app->colStatus.append(1);
        app->colStatus[dataColumn] = flag;
    }
    if (dataColumn == ColLineNo) {
        imgBtnRenumber->setVisible(flag == 1);
        imgBtnRenumber->setEnabled(flag == 1);
    }
    rebuild();
}

void Window1::PopupMenu1_Change()
{
    if (App *app = App::instance())
        app->decSep = PopupMenu1->currentText();
    rebuild();
}

void Window1::Listbox1_ColumnSorted(int column)
{
    if (App *app = App::instance())
        app->sortCol = column;
}

bool Window1::Listbox1_KeyDown(int key)
{
    // Backspace and Delete remove the selected rows; every other key keeps its
    // usual meaning (moving, paging, selecting).
    if (key != Qt::Key_Backspace && key != Qt::Key_Delete)
        return false;
    // Rows are selected whole; reading the ranges keeps a large scattered
    // selection linear.
    QList<int> rows;
    for (const QItemSelectionRange &range : Listbox1->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    if (!rows.isEmpty())
        m_model->removeRowList(rows);
    return true;
}

void Window1::imgBtnRenumber_MouseDown()
{
    m_model->renumber();
}

// ---------------------------------------------------------------- buttons

bool Window1::refuseEmptyList(App *app)
{
    if (listHasRows())
        return false;
    if (app)
        app->showMessage(AppTexts::ltWin1Msg1(), QString());
    return true;
}

void Window1::btnExportCLIP_Action()
{
    copyList(true);
}

void Window1::copyList(bool confirm)
{
    App *app = App::instance();
    if (refuseEmptyList(app))
        return;
    // The clipboard holds the text several times over (ours, its UTF-8 form,
    // the system's copy): a text that would take more than a quarter of the
    // memory is refused, as is one that runs out of memory on the way.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const qint64 memory = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(1) << 32;
    QString text;
    if (!m_model->contentText(text, memory / 4 / 8)) {
        if (app)
            app->showMessage(AppTexts::ltWin1ClipboardTooLarge(), QString());
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    if (app && confirm)
        app->showMessage(AppTexts::ltWin1Msg2(), QString());
}

void Window1::btnExportCSV_Action()
{
    App *app = App::instance();
    if (!app || refuseEmptyList(app))
        return;
    app->ExportDataCSV();
}

void Window1::btnExportMySQL_Action()
{
    App *app = App::instance();
    if (!app || refuseEmptyList(app))
        return;
    // Without a target column for extra data field 1 there is nothing to pick:
    // straight to the export.
    if (app->MySQLmatch.extraData[0].hasNoTarget()) {
        app->ExportDataMySQL();
        return;
    }
    const CheckResult check = app->chkMySQL(true);
    if (!check.ok()) {
        app->showMessage(check.text(), QString());
        return;
    }
    wMySQL::instance()->showModal();
}

void Window1::btnDateFrom_Action()
{
    pickRangeEnd(true);
}

void Window1::btnDateTo_Action()
{
    pickRangeEnd(false);
}

void Window1::pickRangeEnd(bool from)
{
    App *app = App::instance();
    if (!app)
        return;
    const QDateTime oldFrom = app->dateFrom;
    const QDateTime oldTo = app->dateTo;
    const QDateTime &shown = from ? app->dateFrom : app->dateTo;
    const QDate picked = wCalendar::GetDate(shown, this).date();
    // A range turned round keeps the picked end and moves the other to the
    // picked month's far edge.
    if (from) {
        app->dateFrom = QDateTime(picked, QTime(0, 0, 0));
        if (app->dateFrom > app->dateTo)
            app->dateTo = QDateTime(lastDayOfMonth(picked), QTime(23, 59, 59));
    } else {
        app->dateTo = QDateTime(picked, QTime(23, 59, 59));
        if (app->dateFrom > app->dateTo)
            app->dateFrom = QDateTime(QDate(picked.year(), picked.month(), 1), QTime(0, 0, 0));
    }
    dateRangePicked(oldFrom, oldTo);
}

void Window1::dateRangePicked(const QDateTime &oldFrom, const QDateTime &oldTo)
{
    App *app = App::instance();
    setDateCaptions(abbreviatedDate(app->dateFrom.date()), abbreviatedDate(app->dateTo.date()));
    // A changed value rebuilds, even where two dates would read alike.
    if (app->dateFrom != oldFrom || app->dateTo != oldTo)
        rebuild();
}

// ---------------------------------------------------------------- drop, close

void Window1::closeEvent(QCloseEvent *event)
{
    // The last window closing quits the program: the settings are saved while
    // this window still stands, and a message about that shows over it.
    if (App *app = App::instance(); app && existing() == this)
        app->mainWindowClosing(this);
    QMainWindow::closeEvent(event);
    // A closed window is gone for the accessor at once, though Qt deletes it
    // later: the next use makes a new one.
    if (event->isAccepted())
        forget(this);
}

void Window1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localIcsFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Window1::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localIcsFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Window1::dropEvent(QDropEvent *event)
{
    const QStringList files = localIcsFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first file of a drop is shown.
    openDroppedFile(files.first());
}

void Window1::openDroppedFile(const QString &path)
{
    App *app = App::instance();
    if (!app || path.isEmpty())
        return;
    // The one place a dropped file enters the import: read anew from disk, as a
    // file chosen in the Open dialog.
    app->openFile(path);
}
