#include "core/recurrence/RruleError.h"

namespace parseRrule {

RruleError::RruleError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace parseRrule
