#pragma once

#include <QTextStream>

/// Times the recurrence expansion on a daily rule over 100 years and on rules with
/// 10^5 occurrences in range, and prints occurrences per second for the fast entry
/// (expandStarts) and for the text lines (local_getDates). Returns 0, or 1 when a
/// rule did not yield the number of occurrences it should. Also times many calls on
/// short rules of the kinds a calendar holds, where reading the rule weighs most.
int runRecurrenceBenchmark(QTextStream &out);
