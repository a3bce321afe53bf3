#include "recurrence/parseRrule.h"

namespace parseRrule {

QStringList rr_result;

RruleError::RruleError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

std::vector<qint64> expandStarts(qint64, qint64, const QString &, const UtcToWall &)
{
    return {};
}

QString resultLine(qint64, bool)
{
    return {};
}

void local_getDates(double, double, const QString &rule, const UtcToWall &)
{
    rr_result.clear();
    if (rule.isEmpty())
        return;
}

} // namespace parseRrule
