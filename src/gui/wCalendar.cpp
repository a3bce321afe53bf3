/*
 * Keeps the month on show in m_day and redraws a grid of fixed buttons from it. The constructor
 * builds and fills the controls, start then sets the month, and exec runs the dialog. The month
 * and year boxes, "<" and ">" all end in the two Change handlers, which set m_day to day 1 and
 * call update; update in turn sets the boxes. That loop ends because a combo box reports nothing
 * when its row stays the same. A pick puts the chosen day into m_day and accepts, and whichDate
 * joins it with m_time.
 */
#include "gui/wCalendar.h"
#include "gui/ScreenFit.h"

#include "core/recurrence/CivilDate.h"
#include "core/texts/AppTexts.h"
#include "gui/TextColour.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// With system true the family stays the application's default. Otherwise the first installed
// family of the list is used, and the style hint steers the choice when neither is there.
QFont pickerFont(bool system)
{
    QFont f;
    if (!system) {
        f.setFamilies({QStringLiteral("Geneva"), QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    }
    // The grid is sized for a small face; a point size would grow with the
    // screen's resolution and no longer fit the 16-point-high controls.
    f.setPixelSize(11);
    return f;
}

// 1 = Sunday ... 7 = Saturday.
int weekdaySundayFirst(const QDate &d) { return d.dayOfWeek() % 7 + 1; }

} // namespace

QDateTime wCalendar::GetDate(const QDateTime &date, QWidget *parent)
{
    // The picker lives on the stack, so it must not be given WA_DeleteOnClose. start has to run
    // before exec, because showEvent places the focus from the values it sets.
    wCalendar picker(parent);
    picker.start(date);
    // Closed without a pick (Escape, the close box) the date stays as it was:
    // a range end must not jump to day 1 of a month the user only looked at.
    if (picker.exec() != QDialog::Accepted)
        return date;
    return picker.whichDate();
}

// The order matters: Event_Open fills boxes and headings that CreateControls makes. Until start is
// called both boxes have no row chosen.
wCalendar::wCalendar(QWidget *parent) : QDialog(parent)
{
    Layout();
    CreateControls();
    Event_Open();
}

void wCalendar::Layout()
{
    setWindowTitle(QStringLiteral("Choose a Date"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    // The window can be resized, but the controls have fixed positions and no layout, so they stay
    // where they are.
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(213, 229);
}

void wCalendar::CreateControls()
{
    m_popupMonth = new QComboBox(this);
    m_popupMonth->setObjectName(QStringLiteral("PopupMonth"));
    m_popupMonth->setGeometry(14, 13, 90, 16);
    m_popupMonth->setFont(pickerFont(false));
    m_popupMonth->addItems({QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                           QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
                           QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
                           QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")});
    m_popupMonth->setCurrentIndex(0);
    // Connected after the first fill, so that filling the box does not run the handler.
    connect(m_popupMonth, &QComboBox::currentIndexChanged, this, [this] { PopupMonth_Change(); });

    m_popupYear = new QComboBox(this);
    m_popupYear->setObjectName(QStringLiteral("PopupYear"));
    m_popupYear->setGeometry(112, 13, 79, 16);
    m_popupYear->setFont(pickerFont(false));
    connect(m_popupYear, &QComboBox::currentIndexChanged, this, [this] { PopupYear_Change(); });

    for (int i = 0; i < kDayButtons; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("BevelButton1_%1").arg(i));
        // Seven columns 27 apart and rows 23 apart. The last button, 36, falls in column 1 of row
        // 5: left 40, top 176. It ends at 198, just above the row of buttons at 200.
        b->setGeometry(13 + 27 * (i % 7), 61 + 23 * (i / 7), 24, 22);
        b->setFont(pickerFont(false));
        b->setText(QStringLiteral("1"));
        // Reachable from the keyboard: Tab from the year comes to the grid,
        // the arrows move from day to day, Return or Space picks.
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        setTextColour(b, QColor(0x00, 0x00, 0x00), QPalette::ButtonText);
        // i is captured by value, since the loop variable is gone by the time of the click.
        connect(b, &QToolButton::clicked, this, [this, i] { BevelButton1_Action(i); });
        m_days[i] = b;
    }

    auto makeButton = [this](const char *name, const char *caption, int left, bool systemFont) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 200, 26, 16);
        b->setFont(pickerFont(systemFont));
        // Without this QDialog could let Return press one of these buttons while the focus is
        // elsewhere.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    m_next = makeButton("PushButton1", ">", 127, true);
    m_previous = makeButton("PushButton2", "<", 61, true);
    m_current = makeButton("PushButton3", "-", 94, false);
    connect(m_next, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(m_previous, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(m_current, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    // The hidden day buttons stay in this chain; Qt passes over them. Inside the grid eventFilter
    // takes Tab, so the steps from day to day are not used there.
    setTabOrder(m_popupMonth, m_popupYear);
    setTabOrder(m_popupYear, m_days[0]);
    for (int i = 1; i < kDayButtons; ++i)
        setTabOrder(m_days[i - 1], m_days[i]);
    setTabOrder(m_days[kDayButtons - 1], m_next);
    setTabOrder(m_next, m_previous);
    setTabOrder(m_previous, m_current);

    for (int i = 0; i < 7; ++i) {
        auto *l = new QLabel(QStringLiteral("S"), this);
        l->setObjectName(QStringLiteral("StaticText1_%1").arg(i));
        l->setGeometry(13 + 27 * i, 41, 24, 16);
        QFont f = pickerFont(false);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        // Columns 0 and 6 are Sunday and Saturday and get the weekend colour.
        setTextColour(l, (i == 0 || i == 6) ? QColor(0xFF, 0x3B, 0x30) : QColor(0x47, 0x50, 0xFF));
        m_headings[i] = l;
    }
}

void wCalendar::Event_Open()
{
    {
        // Adding to an empty box selects its first row. Unblocked, that would run
        // PopupMonth_Change and move m_day to January.
        const QSignalBlocker block(m_popupMonth);
        m_popupMonth->clear();
        m_popupMonth->addItems({AppTexts::ltCalendarM01(), AppTexts::ltCalendarM02(), AppTexts::ltCalendarM03(),
                               AppTexts::ltCalendarM04(), AppTexts::ltCalendarM05(), AppTexts::ltCalendarM06(),
                               AppTexts::ltCalendarM07(), AppTexts::ltCalendarM08(), AppTexts::ltCalendarM09(),
                               AppTexts::ltCalendarM10(), AppTexts::ltCalendarM11(), AppTexts::ltCalendarM12()});
        m_popupMonth->setCurrentIndex(-1);
    }
    // D07 comes first because the first column is Sunday, in step with weekdaySundayFirst.
    const QString names[7] = {AppTexts::ltCalendarD07(), AppTexts::ltCalendarD01(), AppTexts::ltCalendarD02(),
                              AppTexts::ltCalendarD03(), AppTexts::ltCalendarD04(), AppTexts::ltCalendarD05(),
                              AppTexts::ltCalendarD06()};
    for (int i = 0; i < 7; ++i)
        m_headings[i]->setText(names[i].left(1));
    if (darkAppearance()) {
        for (int i = 0; i < 7; ++i) {
            setTextColour(m_headings[i], (i == 0 || i == 6) ? QColor(0xFF, 0xFF, 0x00) : QColor(0x00, 0xFF, 0x00));
        }
    }
    {
        // Blocked for the same reason as the months: the first year added would otherwise become
        // the year of m_day.
        const QSignalBlocker block(m_popupYear);
        m_popupYear->clear();
        for (int y = kFirstYear; y <= kLastYear; ++y)
            m_popupYear->addItem(QString::number(y));
        m_popupYear->setCurrentIndex(-1);
    }
}

// An invalid date shows the current month. A year outside the range goes to the nearest end: 1890
// gives January 1904, 2150 gives December 2099. m_day is always left on day 1, which the grid
// arithmetic relies on.
void wCalendar::showMonthOf(const QDate &date)
{
    QDate d = date.isValid() ? date : QDate::currentDate();
    if (d.year() < kFirstYear)
        d = QDate(kFirstYear, 1, 1);
    else if (d.year() > kLastYear)
        d = QDate(kLastYear, 12, 1);
    m_day = QDate(d.year(), d.month(), 1);
    update();
}

void wCalendar::start(const QDateTime &date)
{
    m_time = date.isValid() ? date.time() : QTime(0, 0);
    showMonthOf(date.date());
    // The day is kept only when its own month is on show. For 17 March 2150 the picker shows
    // December 2099, so the focus starts on day 1 rather than on an unrelated 17th.
    m_startDay = date.date().isValid() && QDate(m_day.year(), m_day.month(), 1) == QDate(date.date().year(), date.date().month(), 1)
        ? date.date().day() : 1;
}

// Inverse of the formula in update, valid only while m_day is day 1. If that is a Sunday, day 1 is
// button 0; if a Saturday, day 31 is 31 + 7 - 2 = 36, the last of the 37 buttons.
int wCalendar::buttonOfDay(int day) const
{
    return day + weekdaySundayFirst(m_day) - 2;
}

void wCalendar::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    screenfit::keepOnScreen(this);
    // The keyboard starts on the date given, so that the arrows move from it.
    const int index = buttonOfDay(m_startDay);
    // isVisibleTo tells whether the button is used in this month.
    if (index >= 0 && index < kDayButtons && m_days[index]->isVisibleTo(this))
        m_days[index]->setFocus(Qt::OtherFocusReason);
}

bool wCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto at = std::find(std::begin(m_days), std::end(m_days), watched);
    if (at == std::end(m_days))
        return QDialog::eventFilter(watched, event);
    const int index = int(at - std::begin(m_days));
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys can carry the keypad modifier and Backtab carries Shift, so these two are let
    // through. Combinations with Ctrl, Alt or Meta keep their usual handling.
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return QDialog::eventFilter(watched, event);
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_days[index]->click();
        return true;
    case Qt::Key_Tab:
        // The grid is one stop: on to the buttons below it.
        m_next->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Backtab:
        m_popupYear->setFocus(Qt::BacktabFocusReason);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
    // Within the month shown; at its first or last day the focus stays.
    const int target = index + step;
    // Rows follow on from each other, so Right on a Saturday goes to the Sunday below. A hidden
    // target means the month ends there.
    if (target >= 0 && target < kDayButtons && m_days[target]->isVisibleTo(this))
        m_days[target]->setFocus(Qt::OtherFocusReason);
    // Taken even when the focus stays, or the button's own arrow handling could move it elsewhere.
    return true;
}

// Hides QWidget::update, so a plain update() in this class refills the grid instead of asking for
// a repaint. Setting a box can call this again through its handler; the inner call works from the
// same month and does no harm.
void wCalendar::update()
{
    m_popupMonth->setCurrentIndex(m_day.month() - 1);
    m_popupYear->setCurrentIndex(m_day.year() - kFirstYear);
    const int days = civil::daysInMonth(m_day.year(), m_day.month());
    const int g = weekdaySundayFirst(m_day);
    for (int i = 0; i < kDayButtons; ++i) {
        // For February 2023, which starts on a Wednesday, g is 4: button 3 shows 1, button 30
        // shows 28, and buttons 0 to 2 and 31 to 36 are hidden.
        const int d = i - g + 2;
        if (d >= 1 && d <= days) {
            m_days[i]->setText(QString::number(d));
            m_days[i]->setVisible(true);
        } else {
            m_days[i]->setVisible(false);
        }
    }
}

void wCalendar::PopupMonth_Change()
{
    const int row = m_popupMonth->currentIndex();
    if (row < 0)
        return;
    // The year comes from m_day, not from the year box, which may still hold the old year while
    // update is setting both. Day 1 exists in every month, so going from a long month to a short
    // one cannot give an invalid date.
    m_day = QDate(m_day.year(), row + 1, 1);
    update();
}

void wCalendar::PopupYear_Change()
{
    const int row = m_popupYear->currentIndex();
    if (row < 0)
        return;
    m_day = QDate(m_popupYear->itemText(row).toInt(), m_day.month(), 1);
    update();
}

void wCalendar::BevelButton1_Action(int index)
{
    // The caption is the day number that update wrote, so the index needs no converting. accept is
    // what makes GetDate return the new date.
    const int d = m_days[index]->text().toInt();
    const QDate picked(m_day.year(), m_day.month(), d);
    if (picked.isValid())
        m_day = picked;
    accept();
}

void wCalendar::PushButton1_Action()
{
    const int m = m_popupMonth->currentIndex() + 1;
    const int y = m_popupYear->currentText().toInt();
    // The handlers do the work, one box at a time: December 2024 becomes December 2025, then
    // January 2025. In December of the last year neither branch applies and the month stays.
    if (m == 12 && y < kLastYear) {
        m_popupYear->setCurrentIndex(m_popupYear->currentIndex() + 1);
        m_popupMonth->setCurrentIndex(0);
    } else if (m < 12) {
        m_popupMonth->setCurrentIndex(m_popupMonth->currentIndex() + 1);
    }
}

void wCalendar::PushButton2_Action()
{
    const int m = m_popupMonth->currentIndex() + 1;
    const int y = m_popupYear->currentText().toInt();
    // Mirror of the step forward: January 2025 becomes January 2024, then December 2024. January
    // of the first year stays.
    if (m == 1 && y > kFirstYear) {
        m_popupYear->setCurrentIndex(m_popupYear->currentIndex() - 1);
        m_popupMonth->setCurrentIndex(11);
    } else if (m > 1) {
        m_popupMonth->setCurrentIndex(m_popupMonth->currentIndex() - 1);
    }
}

void wCalendar::PushButton3_Action()
{
    // Read once, so that date and time belong to the same moment even around midnight. A day
    // picked after this carries the current time of day.
    const QDateTime now = QDateTime::currentDateTime();
    m_time = now.time();
    showMonthOf(now.date());
}
