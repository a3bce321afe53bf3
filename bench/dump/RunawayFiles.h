#pragma once
// Calendar files whose rules never, or hardly ever, find a date, and zones whose
// rules list every day: each written up to a size and imported at a range in a
// process of its own, timed, with the worst of them.

#include <QDate>
#include <QString>

/// Writes the files into dir (each up to bytes), imports each from..to and
/// prints a line per file and the worst time and memory. 0 on success.
int runRunawayFiles(const QString &dir, qint64 bytes, const QDate &from, const QDate &to);
