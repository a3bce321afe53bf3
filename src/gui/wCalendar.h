#pragma once
// The date picker: one month as a grid of day buttons under a month and a year
// choice, with "<", "-" and ">" to step between months. It has no cancel:
// closing it without a pick picks day 1 of the month shown.

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QTime>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class wCalendar : public QDialog {
    Q_OBJECT
public:
    /// First and last year the picker offers.
    static constexpr int kFirstYear = 1904, kLastYear = 2099;
    static constexpr int kDayButtons = 37;

    /// Shows a new picker modally on the month of date and returns the date
    /// chosen: the day pressed, or day 1 of the month shown when closed
    /// without a pick; with date's time of day.
    static QDateTime GetDate(const QDateTime &date, QWidget *parent = nullptr);

    explicit wCalendar(QWidget *parent = nullptr);

    /// Puts the month of date on show (day 1, date's time of day); a month
    /// outside the years offered shows the nearest one offered.
    void start(const QDateTime &date);
    /// The month shown, or after a pick the date picked.
    QDateTime whichDate() const { return QDateTime(day_, time_); }

    QComboBox *PopupMonth() const { return popupMonth_; }
    QComboBox *PopupYear() const { return popupYear_; }
    QToolButton *BevelButton1(int index) const { return days_[index]; }
    QLabel *StaticText1(int index) const { return headings_[index]; }
    /// ">" next month, "<" previous month, "-" current month.
    QPushButton *PushButton1() const { return next_; }
    QPushButton *PushButton2() const { return previous_; }
    QPushButton *PushButton3() const { return current_; }

private:
    void Layout();
    void CreateControls();
    void Event_Open();
    void update();

    void PopupMonth_Change();
    void PopupYear_Change();
    void BevelButton1_Action(int index);
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();

    void showMonthOf(const QDate &date);

    QDate day_ = QDate(2000, 1, 1);
    QTime time_ = QTime(0, 0);
    QComboBox *popupMonth_ = nullptr;
    QComboBox *popupYear_ = nullptr;
    QToolButton *days_[kDayButtons] = {};
    QLabel *headings_[7] = {};
    QPushButton *next_ = nullptr;
    QPushButton *previous_ = nullptr;
    QPushButton *current_ = nullptr;
};
