#pragma once
// Date texts of the import and the display forms of dates.

#include <QDate>
#include <QString>

/// The abbreviated display form of a date in the user's locale, always with a
/// four-digit year (the date buttons and the list's date cells).
QString abbreviatedDate(const QDate &date);
