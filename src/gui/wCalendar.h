#pragma once
// The date picker: one month as a grid of day buttons under a month and a year
// choice, with "<", "-" and ">" to step between months. Closing it without a
// pick (Escape, the close box) keeps the date it was given. The day buttons
// take the keyboard: the arrows move from day to day, Return picks.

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
    /// chosen: the day pressed with date's time of day, or date itself when
    /// the picker closed without a pick.
    static QDateTime GetDate(const QDateTime &date, QWidget *parent = nullptr);

    explicit wCalendar(QWidget *parent = nullptr);

    /// Puts the month of date on show (day 1, date's time of day); a month
    /// outside the years offered shows the nearest one offered.
    void start(const QDateTime &date);
    /// The month shown, or after a pick the date picked.
    QDateTime whichDate() const { return QDateTime(m_day, m_time); }

    QComboBox *PopupMonth() const { return m_popupMonth; }
    QComboBox *PopupYear() const { return m_popupYear; }
    QToolButton *BevelButton1(int index) const { return m_days[index]; }
    QLabel *StaticText1(int index) const { return m_headings[index]; }
    /// ">" next month, "<" previous month, "-" current month.
    QPushButton *PushButton1() const { return m_next; }
    QPushButton *PushButton2() const { return m_previous; }
    QPushButton *PushButton3() const { return m_current; }

protected:
    void showEvent(QShowEvent *event) override;
    /// The arrows, Return and Tab on the day buttons.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The grid's button of a day of the month shown.
    int buttonOfDay(int day) const;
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

    QDate m_day = QDate(2000, 1, 1);
    QTime m_time = QTime(0, 0);
    int m_startDay = 1;
    QComboBox *m_popupMonth = nullptr;
    QComboBox *m_popupYear = nullptr;
    QToolButton *m_days[kDayButtons] = {};
    QLabel *m_headings[7] = {};
    QPushButton *m_next = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_current = nullptr;
};
