#pragma once
// The one kind of file the program opens: iCalendar text files, ".ics".

#include <QString>

namespace FileTypes {

/// Whether path names a file of the program's type (by extension, any case,
/// with a name before it): the main window takes dropped files by it.
bool accepts(const QString &path);

} // namespace FileTypes
