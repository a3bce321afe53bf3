/*
 * Carries a QString message into a standard exception.
 */
#include "core/recurrence/RruleError.h"

namespace recurrence {

// toStdString() encodes as UTF-8, which message() relies on when decoding.
RruleError::RruleError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace recurrence
