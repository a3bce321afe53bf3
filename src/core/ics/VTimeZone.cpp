#include "core/ics/VTimeZone.h"

#include "core/ics/DateText.h"
#include "core/ics/PropertyLine.h"
#include "core/recurrence/CivilDate.h"
#include "core/recurrence/RuleExpansion.h"
#include "core/recurrence/RuleReader.h"

#include <algorithm>

namespace {

// Enough for yearly changes from 1601 to 2100 in several observances; a block
// that lists more is not a real zone.
constexpr size_t kMaxChanges = 5000;

bool sameText(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// "+0530", "-0800" or "+053000": seconds east of UTC.
bool readOffset(QByteArrayView v, int &out)
{
    v = v.trimmed();
    if ((v.size() != 5 && v.size() != 7) || (v[0] != '+' && v[0] != '-'))
        return false;
    int fields[3] = {0, 0, 0};
    for (qsizetype i = 1; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
        fields[(i - 1) / 2] = fields[(i - 1) / 2] * 10 + (v[i] - '0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
        return false;
    out = (v[0] == '-' ? -1 : 1) * (fields[0] * 3600 + fields[1] * 60 + fields[2]);
    return true;
}

// A local DATE-TIME (or DATE) of an observance as a wall time.
bool readWall(QByteArrayView v, qint64 &out)
{
    v = v.trimmed();
    const qsizetype slash = v.indexOf('/'); // a PERIOD starts with its DATE-TIME
    if (slash >= 0)
        v = v.first(slash);
    DateFields f;
    if (!parseDateText(QString::fromLatin1(v), f) || !validDateFields(f))
        return false;
    out = wallSeconds(f);
    return true;
}

// The TZID's text value with "\,", "\;" and "\\" resolved.
QByteArray unescapedTzid(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out.append(v[i]);
    }
    return out.trimmed();
}

// A zone changes its offset on a few days of the year: a yearly rule that picks
// days and nothing finer. Any other rule could list changes by the million.
bool yearlyDayRule(const recurrence::RecurrenceRule &rule)
{
    return rule.frequency == recurrence::Frequency::Yearly && rule.bySecond.empty()
        && rule.byMinute.empty() && rule.byHour.empty() && rule.byWeekNo.empty()
        && rule.byYearDay.empty() && rule.byYear.empty();
}

} // namespace

void VTimeZoneReader::begin()
{
    m_tzid.clear();
    m_zone.observances.clear();
    m_inObservance = false;
    m_depth = 0;
}

bool VTimeZoneReader::line(QByteArrayView line)
{
    propertyline::Parts parts;
    if (!propertyline::split(line, parts))
        return true;
    const QByteArrayView name = parts.name;
    const QByteArrayView value = parts.value;
    if (sameText(name, "BEGIN")) {
        if (m_depth == 0 && !m_inObservance
            && (sameText(value, "STANDARD") || sameText(value, "DAYLIGHT"))) {
            m_zone.observances.emplace_back();
            m_inObservance = true;
        } else {
            ++m_depth;
        }
        return true;
    }
    if (sameText(name, "END")) {
        if (m_depth > 0)
            --m_depth;
        else if (m_inObservance)
            m_inObservance = false;
        else
            return !sameText(value, "VTIMEZONE");
        return true;
    }
    if (m_depth == 0)
        property(name, value);
    return true;
}

void VTimeZoneReader::property(QByteArrayView name, QByteArrayView value)
{
    if (!m_inObservance) {
        if (sameText(name, "TZID"))
            m_tzid = unescapedTzid(value);
        return;
    }
    VTimeZone::Observance &o = m_zone.observances.back();
    if (sameText(name, "DTSTART")) {
        o.hasStart = readWall(value, o.start);
    } else if (sameText(name, "TZOFFSETFROM")) {
        o.hasFrom = readOffset(value, o.from);
    } else if (sameText(name, "TZOFFSETTO")) {
        o.hasTo = readOffset(value, o.to);
    } else if (sameText(name, "RRULE")) {
        o.rule = QString::fromUtf8(value.trimmed());
    } else if (sameText(name, "RDATE")) {
        QByteArrayView rest = value;
        while (!rest.isEmpty() && o.dates.size() < kMaxChanges) {
            const qsizetype comma = rest.indexOf(',');
            qint64 w;
            if (readWall(comma < 0 ? rest : rest.first(comma), w))
                o.dates.push_back(w);
            rest = comma < 0 ? QByteArrayView() : rest.sliced(comma + 1);
        }
    }
}

bool VTimeZone::givesOffsets() const
{
    return std::any_of(observances.begin(), observances.end(),
                       [](const Observance &o) { return o.hasTo; });
}

std::shared_ptr<ZoneTable> VTimeZone::zone(const QByteArray &id, int firstYear) const
{
    // The changes up to the end of the years the program shows.
    const qint64 last = wallOfDate(QDate(2100, 12, 31), 23, 59, 59);
    // The year before the first one needed tells the offset its 1 January has.
    const qint64 first = civil::daysFromCivil(firstYear - 1, 1, 1) * civil::kSecondsPerDay;
    std::vector<ZoneTable::Change> changes;
    // Before its first change the zone keeps the offset that change leaves.
    int initial = 0;
    qint64 firstAt = 0;
    bool anyOffset = false;
    // Each observance's rule gets its share of the kept changes, so that one
    // listing every day leaves room for the others' in the same years.
    const size_t share = kMaxChanges / std::max<size_t>(1, observances.size());
    for (const Observance &o : observances) {
        if (!o.hasTo)
            continue;
        const int from = o.hasFrom ? o.from : o.to;
        if (!anyOffset)
            initial = from;
        anyOffset = true;
        auto add = [&](qint64 wall) {
            if (changes.size() >= kMaxChanges)
                return;
            const qint64 at = wall - from;
            if (changes.empty() || at < firstAt) {
                firstAt = at;
                initial = from;
            }
            changes.push_back({at, o.to});
        };
        if (o.hasStart)
            add(o.start);
        for (const qint64 w : o.dates)
            add(w);
        if (o.hasStart && !o.rule.isEmpty()) {
            try {
                const recurrence::RecurrenceRule rule = recurrence::readRule(o.rule);
                if (yearlyDayRule(rule)) {
                    // The walk begins in the year before the first one needed
                    // and stops at its share of the kept changes, whatever days
                    // the rule lists.
                    recurrence::ExpansionBounds bounds;
                    bounds.end = last;
                    bounds.walkFrom = first;
                    bounds.maxCounted = qint64(share);
                    bounds.startsUpToCap = true;
                    const recurrence::ExpandedStarts e = recurrence::expandRule(
                        rule, o.start, bounds, [from](qint64 utc) { return utc + from; });
                    for (const qint64 w : e.starts)
                        add(w);
                }
            } catch (...) {
                // A rule that cannot be read adds no changes; DTSTART still counts.
            }
        }
    }
    if (!anyOffset)
        return nullptr;
    return ZoneTable::fromChanges(id, initial, std::move(changes));
}
