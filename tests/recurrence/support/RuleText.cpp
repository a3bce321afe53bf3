/*
 * Expands a rule text into occurrence starts, returned as numbers or left as formatted lines in
 * the shared rr_result. Both entries go through readRule and expandRule. local_getDates collects
 * its lines in a local list and moves them over last, so an exception on the way leaves the former
 * lines in place.
 */
#include "RuleText.h"

#include <cmath>

namespace recurrence {

QStringList rr_result;

namespace {

/// The range end of the text entries: 0 or below stands for none.
ExpansionBounds boundsOfEnd(qint64 end)
{
    ExpansionBounds bounds;
    if (end > 0)
        bounds.end = end;
    return bounds;
}

} // namespace

bool linesWeekFromMonday(const RecurrenceRule &rule)
{
    return !rule.weekStartGiven || rule.weekStart == 0;
}

std::vector<qint64> expandStarts(qint64 start, qint64 end, const QString &rule,
                                 const UtcToWall &utcToWall)
{
    if (rule.isEmpty())
        return {};
    return expandRule(readRule(rule), start, boundsOfEnd(end), utcToWall).starts;
}

void local_getDates(double start, double end, const QString &rule, const UtcToWall &utcToWall)
{
    if (rule.isEmpty()) {
        rr_result.clear();
        return;
    }
    // Beyond about three million years either way no date can be formed.
    constexpr double kFar = 1e14;
    // The negated comparisons also reject NaN, which compares false with everything, and they run
    // before the casts to qint64, undefined for values out of range.
    if (!(std::abs(start) < kFar) || !(std::abs(end) < kFar))
        throw RruleError(QStringLiteral("RRULE start or range end is not a date"));
    const RecurrenceRule r = readRule(rule);
    const std::vector<qint64> starts =
        expandRule(r, qint64(std::floor(start)), boundsOfEnd(qint64(std::floor(end))), utcToWall)
            .starts;
    QStringList lines;
    lines.reserve(qsizetype(starts.size()));
    const bool monday = linesWeekFromMonday(r);
    for (qint64 t : starts)
        lines.append(resultLine(t, monday));
    rr_result = std::move(lines);
}

} // namespace recurrence
