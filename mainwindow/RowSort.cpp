/*
 * Sorts the occurrence rows by what their display texts mean rather than by their characters.
 * occurrenceSortOrder picks a cell kind from the data column, turns each cell into a numeric key
 * once, and stably sorts row indices by those keys; text columns are compared directly.
 * ValueReader reads dates by the digit order of the user's locale and falls back to the slower
 * locale parser. sortOccurrenceRows then moves the rows into the order found.
 */
#include "mainwindow/RowSort.h"

#include "app/AppState.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

enum class CellKind { Number, Date, DateTime, Text };

CellKind kindOf(int dataColumn)
{
    switch (dataColumn) {
    case ColLineNo:
    case ColHours:
        return CellKind::Number;
    case ColFromDate:
    case ColToDate:
        return CellKind::Date;
    case ColBegin:
    case ColEnd:
        return CellKind::DateTime;
    default:
        return CellKind::Text;
    }
}

// Reads an unsigned run of digits at pos; advances pos.
std::optional<int> readDigits(const QString &s, qsizetype &pos, int maxDigits)
{
    // Callers ask for at most four digits, so value cannot overflow. Digits beyond maxDigits stay
    // unread at pos for the caller to deal with.
    int value = 0;
    int n = 0;
    while (pos < s.size() && n < maxDigits && s.at(pos).isDigit()) {
        value = value * 10 + s.at(pos).digitValue();
        ++pos;
        ++n;
    }
    if (n == 0)
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Hours carry either decimal separator; line numbers none.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The order in which day, month and year stand in the user's short date form,
// so that numeric date texts are read without the (slow) general parser.
struct DateOrder {
    char fields[3] = {'y', 'M', 'd'};
    bool numeric = true;
};

DateOrder userDateOrder()
{
    // Scans the format for runs of d, M and y: "dd.MM.yyyy" gives the fields d, M, y. Anything
    // else between the runs is skipped, as are quoted literals, whose letters could be mistaken
    // for fields.
    DateOrder order;
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    int n = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) { // quoted literal
            ++i;
            while (i < format.size() && format.at(i) != QLatin1Char('\''))
                ++i;
            continue;
        }
        if (c != QLatin1Char('d') && c != QLatin1Char('M') && c != QLatin1Char('y'))
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if ((c == QLatin1Char('M') || c == QLatin1Char('d')) && run >= 3) {
            if (c == QLatin1Char('M'))
                order.numeric = false; // month name
            // A weekday name is not a field of its own for ordering.
            i += run - 1;
            continue;
        }
        if (n < 3)
            order.fields[n++] = char(c.toLatin1());
        // The loop adds one itself, so this lands on the first character after the run.
        i += run - 1;
    }
    // Without exactly three fields the digit groups cannot be assigned, so such formats go to the
    // locale parser.
    if (n != 3)
        order.numeric = false;
    return order;
}

QString userDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // With "yy" the parser would expect two-digit years; "dd.MM.yy" becomes "dd.MM.yyyy" so that
    // full years are read.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Reads three digit groups from pos, in the order given. ISO texts
// ("2024-03-01") are recognised by their four-digit first group.
std::optional<QDate> readDate(const QString &s, qsizetype &pos, const DateOrder &order)
{
    int groups[3];
    int lengths[3];
    for (int g = 0; g < 3; ++g) {
        // Any separators are skipped, but a letter means a month or weekday name, which only the
        // locale parser can read.
        while (pos < s.size() && !s.at(pos).isDigit()) {
            if (s.at(pos).isLetter())
                return std::nullopt;
            ++pos;
        }
        const qsizetype start = pos;
        const auto v = readDigits(s, pos, 4);
        if (!v)
            return std::nullopt;
        groups[g] = *v;
        lengths[g] = int(pos - start);
    }
    int y = 0, m = 0, d = 0;
    if (lengths[0] == 4) { // year first, whatever the locale says
        y = groups[0];
        m = groups[1];
        d = groups[2];
    } else {
        for (int g = 0; g < 3; ++g) {
            switch (order.fields[g]) {
            case 'y': y = groups[g]; break;
            case 'M': m = groups[g]; break;
            default: d = groups[g]; break;
            }
        }
        // A year of one or two digits is taken as 20xx: in the order M, d, y, "3/1/24" is 1 March
        // 2024.
        for (int g = 0; g < 3; ++g)
            if (order.fields[g] == 'y' && lengths[g] <= 2)
                y += 2000;
    }
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "HH:MM" or "HH:MM:SS" at pos, as seconds of the day.
std::optional<int> readTime(const QString &s, qsizetype &pos)
{
    const auto h = readDigits(s, pos, 2);
    if (!h || pos >= s.size() || s.at(pos) != QLatin1Char(':'))
        return std::nullopt;
    ++pos;
    const auto m = readDigits(s, pos, 2);
    if (!m)
        return std::nullopt;
    int sec = 0;
    if (pos < s.size() && s.at(pos) == QLatin1Char(':')) {
        ++pos;
        const auto sv = readDigits(s, pos, 2);
        if (!sv)
            return std::nullopt;
        sec = *sv;
    }
    // Hour 24 is let through, so "24:00" gives 86400 and ranks after "23:59" of the same day.
    if (*h > 24 || *m > 59 || sec > 59)
        return std::nullopt;
    return *h * 3600 + *m * 60 + sec;
}

class ValueReader {
public:
    std::optional<double> date(const QString &text)
    {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return std::nullopt;
        if (order_.numeric) {
            qsizetype pos = 0;
            // The whole text must be used up; with anything left after the third group, the locale
            // parser decides instead.
            if (auto d = readDate(t, pos, order_); d && pos == t.size())
                return double(d->toJulianDay());
        }
        return viaLocale(t);
    }

    // A date with a time ("2024-03-01 09:30") or a time alone ("09:30").
    std::optional<double> dateTime(const QString &text)
    {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return std::nullopt;
        qsizetype pos = 0;
        // A time alone becomes seconds of the day, at most a little over 86400, and so sorts
        // before present-day dates with a time.
        if (const auto tod = readTime(t, pos); tod && pos == t.size())
            return double(*tod);
        // The last blank separates date from time, because a date in the locale's form may contain
        // blanks itself.
        const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
        if (blank <= 0)
            return std::nullopt;
        pos = blank + 1;
        const auto tod = readTime(t, pos);
        if (!tod || pos != t.size())
            return std::nullopt;
        const auto day = date(t.left(blank));
        if (!day)
            return std::nullopt;
        // Julian day times seconds per day puts both parts on one scale: 2024-03-01 09:30 is
        // 2460371 * 86400 + 34200 = 212576088600, which a double holds exactly.
        return *day * 86400.0 + *tod;
    }

private:
    std::optional<double> viaLocale(const QString &t)
    {
        const auto hit = cache_.constFind(t);
        if (hit != cache_.constEnd())
            return *hit < 0 ? std::nullopt : std::optional<double>(*hit);
        QDate d = QLocale().toDate(t, format_);
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
        // -1 marks a text that neither parser could read. It is cached like a date, so repeated
        // unreadable cells cost one attempt.
        const double v = d.isValid() ? double(d.toJulianDay()) : -1.0;
        cache_.insert(t, v);
        return v < 0 ? std::nullopt : std::optional<double>(v);
    }

    DateOrder order_ = userDateOrder();
    QString format_ = userDateFormat();
    QHash<QString, double> cache_;
};

// Stable in both directions: a descending sort keeps equal cells in build order too.
template <typename Less>
void sortInOrder(std::vector<int> &perm, const Less &less, Qt::SortOrder order)
{
    // Descending swaps the arguments instead of negating the result: !less(a, b) would be true for
    // equal cells, which std::stable_sort does not allow. Reversing an ascending result would turn
    // equal cells around.
    if (order == Qt::AscendingOrder)
        std::stable_sort(perm.begin(), perm.end(), less);
    else
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return less(b, a); });
}

struct Key {
    bool hasValue = false;
    double value = 0;
};

} // namespace

std::vector<int> occurrenceSortOrder(const OccurrenceTable &table, int listColumn,
                                     Qt::SortOrder order)
{
    // A column that has a heading but no data column is still sortable, as text.
    const int columnCount = int(std::max<qsizetype>(table.dataColumns.size(), table.headings.size()));
    if (listColumn < 0 || listColumn >= columnCount)
        return {};
    const int n = int(table.rows.size());
    std::vector<int> perm(n);
    for (int i = 0; i < n; ++i)
        perm[i] = i;

    const CellKind kind = listColumn < table.dataColumns.size()
            ? kindOf(table.dataColumns.at(listColumn)) : CellKind::Text;
    // A row shorter than the column list reads as an empty cell. The lambda returns a reference,
    // so the empty string has to be static to outlive the call.
    auto cell = [&](int row) -> const QString & {
        static const QString empty;
        const QStringList &r = table.rows[size_t(row)];
        return listColumn < r.size() ? r.at(listColumn) : empty;
    };

    if (kind == CellKind::Text) {
        auto less = [&](int a, int b) {
            return QString::compare(cell(a), cell(b), Qt::CaseInsensitive) < 0;
        };
        sortInOrder(perm, less, order);
        return perm;
    }

    // Values first, in value order; cells that hold no readable value after
    // them, by their text, so nothing is lost or scrambled.
    std::vector<Key> keys(static_cast<size_t>(n));
    // One reader serves all rows, so the locale's format is examined once and its cache covers the
    // whole column.
    ValueReader reader;
    for (int i = 0; i < n; ++i) {
        std::optional<double> v;
        switch (kind) {
        case CellKind::Number: v = parseNumber(cell(i)); break;
        case CellKind::Date: v = reader.date(cell(i)); break;
        default: v = reader.dateTime(cell(i)); break;
        }
        // Keys are indexed by original row number, as are the entries of perm, so they stay valid
        // while perm is reordered.
        keys[size_t(i)] = Key{v.has_value(), v.value_or(0)};
    }
    auto less = [&](int a, int b) {
        const Key &ka = keys[size_t(a)];
        const Key &kb = keys[size_t(b)];
        if (ka.hasValue != kb.hasValue)
            return ka.hasValue;
        if (ka.hasValue)
            return ka.value < kb.value;
        return QString::compare(cell(a), cell(b), Qt::CaseInsensitive) < 0;
    };
    sortInOrder(perm, less, order);
    return perm;
}

void sortOccurrenceRows(OccurrenceTable &table, int listColumn, Qt::SortOrder order)
{
    const std::vector<int> perm = occurrenceSortOrder(table, listColumn, order);
    // An empty order means either a column out of range or no rows; the table is left as it is in
    // both cases.
    if (perm.empty())
        return;
    std::vector<QStringList> sorted;
    sorted.reserve(table.rows.size());
    // perm names each row exactly once, so no row is moved from twice. The table's sortColumn and
    // sortOrder are not updated here.
    for (int from : perm)
        sorted.push_back(std::move(table.rows[size_t(from)]));
    table.rows = std::move(sorted);
}
