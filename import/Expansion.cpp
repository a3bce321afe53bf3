#include "import/Expansion.h"
#include "import/DateText.h"
#include "recurrence/parseRrule.h"

std::vector<qint64> expandRuleStarts(qint64 startWall, qint64 endWall, const QString &rule)
{
    parseRrule::local_getDates(double(startWall), double(endWall), rule);
    std::vector<qint64> out;
    out.reserve(size_t(parseRrule::rr_result.size()));
    for (const QString &line : std::as_const(parseRrule::rr_result)) {
        // "YYYY-MM-DD hh:mm:ss ..."
        DateFields f;
        if (line.size() < 19 || !parseDateText(QStringView(line).first(19), f))
            continue;
        const qint64 w = wallSeconds(f);
        if (w <= endWall)
            out.push_back(w);
    }
    return out;
}
