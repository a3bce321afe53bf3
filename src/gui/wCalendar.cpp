#include "gui/wCalendar.h"

#include "core/recurrence/CivilDate.h"
#include "core/texts/AppTexts.h"
#include "gui/TextColour.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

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
    wCalendar picker(parent);
    picker.start(date);
    picker.exec();
    return picker.whichDate();
}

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
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(213, 229);
}

void wCalendar::CreateControls()
{
    popupMonth_ = new QComboBox(this);
    popupMonth_->setObjectName(QStringLiteral("PopupMonth"));
    popupMonth_->setGeometry(14, 13, 90, 16);
    popupMonth_->setFont(pickerFont(false));
    popupMonth_->addItems({QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                           QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
                           QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
                           QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")});
    popupMonth_->setCurrentIndex(0);
    connect(popupMonth_, &QComboBox::currentIndexChanged, this, [this] { PopupMonth_Change(); });

    popupYear_ = new QComboBox(this);
    popupYear_->setObjectName(QStringLiteral("PopupYear"));
    popupYear_->setGeometry(112, 13, 79, 16);
    popupYear_->setFont(pickerFont(false));
    connect(popupYear_, &QComboBox::currentIndexChanged, this, [this] { PopupYear_Change(); });

    for (int i = 0; i < kDayButtons; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("BevelButton1_%1").arg(i));
        b->setGeometry(13 + 27 * (i % 7), 61 + 23 * (i / 7), 24, 22);
        b->setFont(pickerFont(false));
        b->setText(QStringLiteral("1"));
        b->setFocusPolicy(Qt::NoFocus);
        setTextColour(b, QColor(0x00, 0x00, 0x00), QPalette::ButtonText);
        connect(b, &QToolButton::clicked, this, [this, i] { BevelButton1_Action(i); });
        days_[i] = b;
    }

    auto makeButton = [this](const char *name, const char *caption, int left, bool systemFont) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 200, 26, 16);
        b->setFont(pickerFont(systemFont));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    next_ = makeButton("PushButton1", ">", 127, true);
    previous_ = makeButton("PushButton2", "<", 61, true);
    current_ = makeButton("PushButton3", "-", 94, false);
    connect(next_, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(previous_, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(current_, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    setTabOrder(popupMonth_, popupYear_);
    setTabOrder(popupYear_, next_);
    setTabOrder(next_, previous_);
    setTabOrder(previous_, current_);

    for (int i = 0; i < 7; ++i) {
        auto *l = new QLabel(QStringLiteral("S"), this);
        l->setObjectName(QStringLiteral("StaticText1_%1").arg(i));
        l->setGeometry(13 + 27 * i, 41, 24, 16);
        QFont f = pickerFont(false);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        setTextColour(l, (i == 0 || i == 6) ? QColor(0xFF, 0x3B, 0x30) : QColor(0x47, 0x50, 0xFF));
        headings_[i] = l;
    }
}

void wCalendar::Event_Open()
{
    {
        const QSignalBlocker block(popupMonth_);
        popupMonth_->clear();
        popupMonth_->addItems({AppTexts::ltCalendarM01(), AppTexts::ltCalendarM02(), AppTexts::ltCalendarM03(),
                               AppTexts::ltCalendarM04(), AppTexts::ltCalendarM05(), AppTexts::ltCalendarM06(),
                               AppTexts::ltCalendarM07(), AppTexts::ltCalendarM08(), AppTexts::ltCalendarM09(),
                               AppTexts::ltCalendarM10(), AppTexts::ltCalendarM11(), AppTexts::ltCalendarM12()});
        popupMonth_->setCurrentIndex(-1);
    }
    const QString names[7] = {AppTexts::ltCalendarD07(), AppTexts::ltCalendarD01(), AppTexts::ltCalendarD02(),
                              AppTexts::ltCalendarD03(), AppTexts::ltCalendarD04(), AppTexts::ltCalendarD05(),
                              AppTexts::ltCalendarD06()};
    for (int i = 0; i < 7; ++i)
        headings_[i]->setText(names[i].left(1));
    if (darkAppearance()) {
        for (int i = 0; i < 7; ++i) {
            setTextColour(headings_[i], (i == 0 || i == 6) ? QColor(0xFF, 0xFF, 0x00) : QColor(0x00, 0xFF, 0x00));
        }
    }
    {
        const QSignalBlocker block(popupYear_);
        popupYear_->clear();
        for (int y = kFirstYear; y <= kLastYear; ++y)
            popupYear_->addItem(QString::number(y));
        popupYear_->setCurrentIndex(-1);
    }
}

void wCalendar::showMonthOf(const QDate &date)
{
    QDate d = date.isValid() ? date : QDate::currentDate();
    if (d.year() < kFirstYear)
        d = QDate(kFirstYear, 1, 1);
    else if (d.year() > kLastYear)
        d = QDate(kLastYear, 12, 1);
    day_ = QDate(d.year(), d.month(), 1);
    update();
}

void wCalendar::start(const QDateTime &date)
{
    time_ = date.isValid() ? date.time() : QTime(0, 0);
    showMonthOf(date.date());
}

void wCalendar::update()
{
    popupMonth_->setCurrentIndex(day_.month() - 1);
    popupYear_->setCurrentIndex(day_.year() - kFirstYear);
    const int days = civil::daysInMonth(day_.year(), day_.month());
    const int g = weekdaySundayFirst(day_);
    for (int i = 0; i < kDayButtons; ++i) {
        const int d = i - g + 2;
        if (d >= 1 && d <= days) {
            days_[i]->setText(QString::number(d));
            days_[i]->setVisible(true);
        } else {
            days_[i]->setVisible(false);
        }
    }
}

void wCalendar::PopupMonth_Change()
{
    const int row = popupMonth_->currentIndex();
    if (row < 0)
        return;
    day_ = QDate(day_.year(), row + 1, 1);
    update();
}

void wCalendar::PopupYear_Change()
{
    const int row = popupYear_->currentIndex();
    if (row < 0)
        return;
    day_ = QDate(popupYear_->itemText(row).toInt(), day_.month(), 1);
    update();
}

void wCalendar::BevelButton1_Action(int index)
{
    const int d = days_[index]->text().toInt();
    const QDate picked(day_.year(), day_.month(), d);
    if (picked.isValid())
        day_ = picked;
    accept();
}

void wCalendar::PushButton1_Action()
{
    const int m = popupMonth_->currentIndex() + 1;
    const int y = popupYear_->currentText().toInt();
    if (m == 12 && y < kLastYear) {
        popupYear_->setCurrentIndex(popupYear_->currentIndex() + 1);
        popupMonth_->setCurrentIndex(0);
    } else if (m < 12) {
        popupMonth_->setCurrentIndex(popupMonth_->currentIndex() + 1);
    }
}

void wCalendar::PushButton2_Action()
{
    const int m = popupMonth_->currentIndex() + 1;
    const int y = popupYear_->currentText().toInt();
    if (m == 1 && y > kFirstYear) {
        popupYear_->setCurrentIndex(popupYear_->currentIndex() - 1);
        popupMonth_->setCurrentIndex(11);
    } else if (m > 1) {
        popupMonth_->setCurrentIndex(popupMonth_->currentIndex() - 1);
    }
}

void wCalendar::PushButton3_Action()
{
    const QDateTime now = QDateTime::currentDateTime();
    time_ = now.time();
    showMonthOf(now.date());
}
