#include "import/Expansion.h"
#include "recurrence/parseRrule.h"

std::vector<qint64> expandRuleStarts(qint64 startWall, qint64 endWall, const QString &rule,
                                     const std::function<qint64(qint64)> &utcToWall)
{
    std::vector<qint64> starts = parseRrule::expandStartsTo(startWall, endWall, rule, utcToWall);
    // Whatever the expansion leaves after the end is not in the range.
    while (!starts.empty() && starts.back() > endWall)
        starts.pop_back();
    return starts;
}
