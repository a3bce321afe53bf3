/*
 * Defines a result list and a date expansion that throws std::runtime_error.
 */
#include "recurrence/parseRrule.h"
#include <stdexcept>
namespace parseRrule {
QStringList rr_result;
void local_getDates(double, double, const QString &) { throw std::runtime_error("no recurrence expansion"); }
}
