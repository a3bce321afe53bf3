#pragma once

#include <QString>

#include <stdexcept>

namespace recurrence {

/// A rule that cannot be evaluated: unknown day code, value out of range (BYHOUR=24,
/// BYMONTH=13, ...), empty or malformed UNTIL, a number too large, or a series that
/// has no end and no range end. what() names the offending part.
class RruleError : public std::runtime_error
{
public:
    explicit RruleError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace recurrence
