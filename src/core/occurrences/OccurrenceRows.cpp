// The rows of the occurrence list: columns, headings and order. A row is the
// index of its occurrence and its line number; the cells are written when read
// (OccurrenceTable.cpp).
#include "core/texts/AppTexts.h"
#include "core/occurrences/DataColumn.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/ics/ParsedCalendar.h"
#include "core/occurrences/Occurrence.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceTable.h"
#include "core/ics/ZoneTable.h"
#include "core/occurrences/RowSort.h"

#include <QTimeZone>

// Turns a calendar and the view options into the row model of the list, without writing any cell
// text. buildOccurrenceTable picks the shown columns with their headings, takes the expanded
// occurrences from the memo on the calendar or collects them anew, numbers a row for each and
// sorts the rows if the wanted order differs. The memo is the state shared between builds: it
// hangs on the calendar, so a build that changes only view options skips the expansion.
QString dataColumnCaption(int c)
{
    switch (c) {
    case ColLineNo: return AppTexts::ltPanelTab0CLine();
    case ColFromDate: return AppTexts::ltPanelTab0CFDate();
    case ColBegin: return AppTexts::ltPanelTab0CFTime();
    case ColToDate: return AppTexts::ltPanelTab0CTDate();
    case ColEnd: return AppTexts::ltPanelTab0CTTime();
    case ColSummary: return AppTexts::ltPanelTab0CSummary();
    case ColCategories: return AppTexts::ltPanelTab0CCatg();
    case ColDescription: return AppTexts::ltPanelTab0CDescr();
    case ColLocation: return AppTexts::ltPanelTab0CLoc();
    case ColAttendees: return AppTexts::ltPanelTab0CAttnd();
    case ColHours: return AppTexts::ltPanelTab0CHours();
    default: return QString();
    }
}

OccurrenceTable buildOccurrenceTable(std::shared_ptr<const ParsedCalendar> cal, const ImportOptions &o)
{
    OccurrenceTable t;
    for (int c = 0; c < DataColumnCount; ++c) {
        // A column past the end of colStatus counts as shown, so an empty colStatus hides nothing.
        // Both lists grow together, so an index means the same column in each.
        if (c >= o.colStatus.size() || o.colStatus[c] > 0) {
            t.dataColumns.append(c);
            t.headings.append(dataColumnCaption(c));
        }
    }
    t.sortColumn = o.sortCol;
    t.sortOrder = o.sortOrder;
    t.separator = o.separator;
    t.dateStyle = o.dateStyle;
    if (!cal)
        return t; // no file: the columns only
    t.fileName = o.fileName;

    std::shared_ptr<const OccurrenceMemo> memo = cal->occurrences;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!memo || memo->from != o.from || memo->to != o.to || memo->zone != zone) {
        auto fresh = std::make_shared<OccurrenceMemo>();
        fresh->from = o.from;
        fresh->to = o.to;
        fresh->zone = zone;
        fresh->list = collectOccurrences(*cal, o.from, o.to, &fresh->skipped, &fresh->cutShort);
        memo = fresh;
        // Set only once the collecting has finished, so an exception leaves the earlier memo in
        // place. Tables built before keep their own pointer to the older list.
        cal->occurrences = memo;
    }
    // cutShort is a part of skipped and is not added again: 2 bad events and 3 skipped, 1 of them
    // cut short, give 5 and 1.
    t.skippedEvents = cal->badEvents + memo->skipped;
    t.cutShortEvents = memo->cutShort;
    t.localZone = ZoneTable::local();
    // cal is null after this move, so everything read from it has to come earlier.
    t.calendar = std::move(cal);
    t.occurrences = memo;

    // One row per occurrence, numbered in build order.
    const size_t count = memo->list.size();
    t.rows.reserve(count);
    largeblocks::prefault(t.rows.data(), count * sizeof(OccurrenceRow));
    t.rows.resize(count);
    for (size_t i = 0; i < count; ++i)
        t.rows[i] = OccurrenceRow{quint32(i), quint32(i + 1)};

    // The rows stand in ascending line-number order already; sorting by that
    // column that way would change nothing.
    const int ncols = int(t.dataColumns.size());
    // sortCol is a position among the shown columns, not a data column; one out of range leaves
    // the build order.
    if (o.sortCol >= 0 && o.sortCol < ncols
        && (t.dataColumns[o.sortCol] != ColLineNo || o.sortOrder != Qt::AscendingOrder))
        sortOccurrenceRows(t, o.sortCol, o.sortOrder);
    return t;
}

QString skippedEventsMessage(int count, int cutShort)
{
    QString text = count == 1 ? AppTexts::ltEventsSkipped1() : AppTexts::ltEventsSkipped().arg(count);
    if (cutShort == 1)
        text += QLatin1Char(' ') + AppTexts::ltEventsGivenUp1();
    else if (cutShort > 1)
        text += QLatin1Char(' ') + AppTexts::ltEventsGivenUp().arg(cutShort);
    return text;
}
