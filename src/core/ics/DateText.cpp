/*
 * Turns date texts into fields, fields into wall seconds and back, and picks the date ranges and
 * display forms built on them. Text enters through parseDateText(), which strips separators, reads
 * fixed positions with field() and lets validDateFields() decide; strToDate() adds only the
 * exception and the local time zone. wallSeconds() and wallFields() are inverses for valid fields.
 * The functions share no state; only the display form depends on the default locale.
 */
#include "core/ics/DateText.h"
#include "core/recurrence/CivilDate.h"

#include <QLocale>
#include <QTime>

QString abbreviatedDateFormat(const QLocale &locale)
{
    // A pattern such as dd.MM.yy becomes dd.MM.yyyy; without the test, an existing yyyy would be
    // doubled to eight letters.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Two-digit years are ambiguous across the 1904..2099 span the program shows.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString abbreviatedDate(const QDate &date)
{
    const QLocale locale;
    return locale.toString(date, abbreviatedDateFormat(locale));
}

DateTextError::DateTextError(const QString &text)
    : std::invalid_argument(("not a valid date: " + text).toStdString())
{
}

bool validDateFields(const DateFields &f)
{
    // The month is tested before daysInMonth() is called, so that function gets only months 1 to
    // 12.
    return f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1
        && f.day <= civil::daysInMonth(f.year, f.month) && f.hour >= 0 && f.hour <= 23
        && f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59;
}

// Reads the digits text[from, from+len) clipped to the text; a field wholly
// beyond the end is 0. False on a character that is no digit.
static bool field(QStringView t, qsizetype from, qsizetype len, int &out)
{
    out = 0;
    for (qsizetype i = from; i < from + len && i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

bool parseDateText(QStringView text, DateFields &out)
{
    QString t = text.trimmed().toString();
    // Colons and blanks go only when a hyphen is present: "2024-03-05 07:30" becomes 202403050730,
    // while "07:30" keeps its colon and fails as a non-digit.
    if (t.contains(u'-')) {
        t.remove(u'-');
        t.remove(u':');
        t.remove(u' ');
    }
    const qsizetype z = t.indexOf(u'Z', 0, Qt::CaseInsensitive);
    if (z >= 0)
        t.truncate(z);
    t.remove(QChar(u'T'), Qt::CaseInsensitive);
    const bool twelve = t.size() == 12;
    if (t.size() == 8)
        t += QLatin1String("000000");
    if (t.isEmpty())
        return false;
    DateFields f;
    if (!field(t, 0, 4, f.year) || !field(t, 4, 2, f.month) || !field(t, 6, 2, f.day)
        || !field(t, 8, 2, f.hour) || !field(t, 10, 2, f.minute))
        return false;
    // The seconds are the last two characters; a text of hour and minute only
    // has none (reading its minute again as seconds would be a wrong time).
    if (twelve)
        f.second = 0;
    else if (!field(t, qMax<qsizetype>(0, t.size() - 2), 2, f.second))
        return false;
    // Also catches short texts: "2024" reads as month 0 and is refused. out is written only after
    // this test, so a failure leaves the caller's value alone.
    if (!validDateFields(f))
        return false;
    out = f;
    return true;
}

QDateTime strToDate(QStringView text)
{
    DateFields f;
    if (!parseDateText(text, f))
        throw DateTextError(text.toString());
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second),
                     Qt::LocalTime);
}

qint64 wallSeconds(const DateFields &f)
{
    return civil::daysFromCivil(f.year, f.month, f.day) * civil::kSecondsPerDay
        + f.hour * 3600 + f.minute * 60 + f.second;
}

DateFields wallFields(qint64 wall)
{
    // The day must be rounded down for times before 1970: wall -1 is day -1 with 86399 seconds
    // left, 23:59:59, where day 0 would leave -1.
    const qint64 days = civil::dayOfWall(wall);
    const qint64 secs = wall - days * civil::kSecondsPerDay;
    const civil::Date date = civil::civilFromDays(days);
    DateFields f;
    f.year = date.year;
    f.month = date.month;
    f.day = date.day;
    f.hour = int(secs / 3600);
    f.minute = int(secs / 60 % 60);
    f.second = int(secs % 60);
    return f;
}

QString dateTextOfWall(qint64 wall)
{
    const DateFields f = wallFields(wall);
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour,
                             f.minute, f.second);
}

qint64 wallOfDate(const QDate &date, int hour, int minute, int second)
{
    return civil::daysFromCivil(date.year(), date.month(), date.day()) * civil::kSecondsPerDay
        + hour * 3600 + minute * 60 + second;
}

void dateRangeForMode(qint64 &mode, const QDateTime &now, QDateTime &from, QDateTime &to)
{
    QDate f = now.date();
    QDate t;
    switch (mode) {
    case 0:
    case 1: {
        int y = f.year(), m = f.month();
        // Only mode 1 steps back; in January the month reaches 0 and becomes December of the year
        // before.
        if (mode == 1 && --m < 1) {
            m = 12;
            --y;
        }
        f = QDate(y, m, 1);
        // f is already the first of the chosen month here, so on 31 March mode 1 takes February's
        // length, not 31.
        t = QDate(y, m, f.daysInMonth());
        break;
    }
    case 2:
        t = QDate(2099, 12, 31);
        break;
    case 3:
        t = f;
        f = QDate(1904, 1, 1);
        break;
    default:
        f = QDate(1904, 1, 1);
        t = QDate(2099, 12, 31);
        // Written back to the caller, so an unknown mode comes out as 4.
        mode = 4;
        break;
    }
    from = QDateTime(f, QTime(0, 0, 0), Qt::LocalTime);
    to = QDateTime(t, QTime(23, 59, 59), Qt::LocalTime);
}

QString lowerBoundText(const QDate &from)
{
    return from.toString(QStringLiteral("yyyyMMdd")) + QLatin1String("000000");
}

QString upperBoundText(const QDate &to)
{
    return to.toString(QStringLiteral("yyyyMMdd")) + QLatin1String("235959");
}
