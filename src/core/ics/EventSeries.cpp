#include "core/ics/EventSeries.h"

#include "core/recurrence/CivilDate.h"
#include "core/recurrence/RuleExpansion.h"
#include "core/recurrence/RuleReader.h"

std::shared_ptr<const EventRule> readEventRule(const QString &text)
{
    auto out = std::make_shared<EventRule>();
    try {
        out->rule = recurrence::readRule(text);
    } catch (const recurrence::RruleError &e) {
        out->error = e.message();
    }
    return out;
}

// The rule of a series of dates: no time of day of its own, and an UNTIL
// that ends with the day it names as written.
static recurrence::RecurrenceRule ruleOfDates(recurrence::RecurrenceRule r)
{
    r.byHour.clear();
    r.byMinute.clear();
    r.bySecond.clear();
    if (r.limit == recurrence::SeriesLimit::Until) {
        // UTC seconds as written are the written date's seconds all the same.
        r.until = civil::dayOfWall(r.until) * civil::kSecondsPerDay + civil::kSecondsPerDay - 1;
        r.untilIsUtc = false;
    }
    return r;
}

SeriesStarts expandEventRule(const EventRule &rule, qint64 startWall, qint64 fromWall,
                             qint64 endWall, std::size_t maxInRange,
                             const std::function<qint64(qint64)> &utcToWall, bool allDay)
{
    if (!rule.rule)
        throw recurrence::RruleError(rule.error);
    std::optional<recurrence::RecurrenceRule> dates;
    if (allDay)
        dates = ruleOfDates(*rule.rule);
    // Every range has an end, also one before 1970.
    recurrence::ExpansionBounds bounds;
    bounds.end = endWall;
    constexpr qint64 kMargin = 2 * civil::kSecondsPerDay;
    bounds.countFrom = fromWall + kMargin;
    bounds.countTo = endWall - kMargin;
    bounds.maxCounted = qint64(maxInRange);
    // A start before the range that a zone's offset could still bring into it
    // lies within the margin; those before it are not looked at.
    bounds.walkFrom = fromWall - kMargin;
    recurrence::ExpandedStarts e
        = recurrence::expandRule(dates ? *dates : *rule.rule, startWall, bounds, utcToWall);
    SeriesStarts out;
    out.periodsVisited = e.periodsVisited;
    out.steps = e.steps;
    if (e.capped || e.cutShort || e.overBudget) {
        out.tooMany = e.capped;
        // Work past the budget is work that found no start in the range:
        // told as a rule given up.
        out.cutShort = (e.cutShort || e.overBudget) && !e.capped;
        out.overBudget = e.overBudget;
        return out;
    }
    out.starts = std::move(e.starts);
    return out;
}
