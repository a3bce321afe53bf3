#pragma once
// The one kind of file the program opens: iCalendar text files, ".ics".

#include <QString>
#include <QStringList>

namespace FileTypes {

struct FileType {
    QString name;
    QStringList extensions;
    QString macType;
    QString macCreator;
    QString mimeType;
    bool imported = true;
    QStringList conformsTo;
};

/// The iCalendar file type.
const FileType &ApplicationText();
/// The names of all the program's file types, for accepting dropped files.
QString All();
/// Whether path names a file of the program's types (by extension, any case):
/// the main window takes dropped files by it.
bool accepts(const QString &path);

} // namespace FileTypes
