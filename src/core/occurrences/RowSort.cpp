#include "core/occurrences/RowSort.h"

#include "core/occurrences/CellText.h"
#include "core/occurrences/DataColumn.h"
#include "core/ics/CalendarEvent.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/Occurrence.h"
#include "core/occurrences/OccurrenceTable.h"
#include "core/recurrence/CivilDate.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Rows without a value (no end): the largest key, so after the others when
// ascending and before them when descending.
constexpr qint64 kNoValue = std::numeric_limits<qint64>::max();

// The order of a text column: each event's text, as the list shows it,
// ranked once among the events the rows show; equal texts share a rank.
std::vector<qint64> textKeys(const OccurrenceTable &t, int dataColumn)
{
    const auto &events = t.calendar->events;
    std::vector<int> shown = eventsOfRows(t);
    std::vector<QString> texts(events.size());
    for (int e : shown)
        texts[size_t(e)] = cellText(eventText(events[size_t(e)], dataColumn).toString(), CellStyle::List);
    auto less = [&](int a, int b) {
        return QString::compare(texts[size_t(a)], texts[size_t(b)], Qt::CaseInsensitive) < 0;
    };
    std::sort(shown.begin(), shown.end(), less);
    std::vector<qint64> rank(events.size(), 0);
    qint64 k = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && less(shown[i - 1], shown[i]))
            ++k;
        rank[size_t(shown[i])] = k;
    }
    std::vector<qint64> keys(t.rows.size());
    for (size_t r = 0; r < t.rows.size(); ++r)
        keys[r] = rank[size_t(t.occurrenceOf(r).event)];
    return keys;
}

// The sort value of each row in a data column: what the cell shows, as a
// number (line number, day, minute, hundredths of an hour) or a rank.
std::vector<qint64> sortKeys(const OccurrenceTable &t, int dataColumn)
{
    const size_t n = t.rows.size();
    if (isTextColumn(dataColumn))
        return textKeys(t, dataColumn);
    std::vector<qint64> keys(n);
    int lastEvent = -1;
    qint64 lastHours = kNoValue;
    for (size_t r = 0; r < n; ++r) {
        const Occurrence &o = t.occurrenceOf(r);
        switch (dataColumn) {
        case ColLineNo: keys[r] = t.rows[r].line; break;
        case ColFromDate: keys[r] = civil::dayOfWall(o.start); break;
        case ColBegin: keys[r] = civil::floorDiv(o.start, 60); break;
        case ColToDate: keys[r] = o.hasEnd ? civil::dayOfWall(o.end) : kNoValue; break;
        case ColEnd: keys[r] = o.hasEnd ? civil::floorDiv(o.end, 60) : kNoValue; break;
        case ColHours:
            // The rows of an event stand together in build order.
            if (o.event != lastEvent) {
                qint64 seconds = 0;
                lastHours = t.durationOf(r, seconds) ? hoursHundredths(seconds) : kNoValue;
                lastEvent = o.event;
            }
            keys[r] = lastHours;
            break;
        default: keys[r] = 0; break;
        }
    }
    return keys;
}

} // namespace

std::vector<int> occurrenceSortOrder(const OccurrenceTable &table, int listColumn,
                                     Qt::SortOrder order)
{
    if (listColumn < 0 || listColumn >= table.dataColumns.size())
        return {};
    const int n = int(table.rows.size());
    std::vector<int> perm(size_t(n), 0);
    std::iota(perm.begin(), perm.end(), 0);
    if (n == 0 || !table.calendar || !table.occurrences)
        return perm;
    const std::vector<qint64> keys = sortKeys(table, table.dataColumns[listColumn]);
    // Equal values keep their present order in both directions.
    if (order == Qt::AscendingOrder)
        std::sort(perm.begin(), perm.end(), [&](int a, int b) {
            return keys[size_t(a)] != keys[size_t(b)] ? keys[size_t(a)] < keys[size_t(b)] : a < b;
        });
    else
        std::sort(perm.begin(), perm.end(), [&](int a, int b) {
            return keys[size_t(a)] != keys[size_t(b)] ? keys[size_t(a)] > keys[size_t(b)] : a < b;
        });
    return perm;
}

void sortOccurrenceRows(OccurrenceTable &table, int listColumn, Qt::SortOrder order)
{
    const std::vector<int> perm = occurrenceSortOrder(table, listColumn, order);
    if (perm.empty())
        return;
    std::vector<OccurrenceRow> sorted(perm.size());
    for (size_t i = 0; i < perm.size(); ++i)
        sorted[i] = table.rows[size_t(perm[i])];
    table.rows = std::move(sorted);
}
