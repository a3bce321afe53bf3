#pragma once
// The settings file "dlpro-prefs.ini": its text form, without any file access or
// credential store. The file holds a reserved line, four general lines and an
// empty line, then the sections "[mysql]", "[mysql-table]", "[mysql-table-cols]"
// and "[ssh]", whose values are Base64-encoded and then written as hexadecimal
// digits. The two password lines are written empty unless a password has to
// stay in the file (no credential store can take it).

#include "core/settings/AppState.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace SettingsFile {

/// The file's name inside the user's configuration folder.
inline constexpr const char *fileName = "dlpro-prefs.ini";

/// The six lines a first start writes.
QByteArray defaultContent();

/// One section value as written: UTF-8, Base64 with a CR LF after every 76
/// Base64 characters, every byte of that as two upper-case hex digits. An empty
/// value gives an empty line.
QByteArray encodeValue(const QString &value);

/// The value of one section line, or nothing when the line is not hexadecimal
/// digits holding Base64 of UTF-8 text. Either case of hex digits is accepted, and
/// CR and LF inside the Base64 text are skipped.
std::optional<QString> decodeValue(const QByteArray &line);

// The settings as the file lists them: the values of a section in file order,
// a mapping record as its text. Reading and writing go through these.
QStringList mysqlValues(const MySqlSettings &settings);
MySqlSettings mysqlSettings(const QStringList &values);
QStringList sshValues(const SshSettings &settings);
SshSettings sshSettings(const QStringList &values);
/// Every mapping record's text in file order; none for a blank mapping.
QStringList mappingValues(const ColumnMapping &mapping);
/// The mapping of these record texts; records missing at the end read as "0:".
ColumnMapping columnMapping(const QStringList &values);
/// A mapping record's text: its fields joined by ":" (MappingEntry.h).
QString recordText(const MappingRecord &record);
/// A mapping record's fields, read from its text.
QStringList recordFields(const QString &text);
/// The record of a text.
template <class Record>
Record record(const QString &text)
{
    Record r;
    r.fields = recordFields(text);
    return r;
}

/// A section value that could not be read: where it stands in the file.
struct UnreadableValue {
    int line = 0;      ///< counted from 1
    QString section;   ///< its section's header, "[mysql-table]" for example;
                       ///< empty for a line outside every section
};

/// What reading found besides the settings themselves.
struct ReadResult {
    /// The values that could not be read; each took its default (a column of
    /// "[mysql-table-cols]" is left out). Empty when the whole file was read.
    QList<UnreadableValue> unreadable;
    /// The two passwords as the file held them (old files kept them there).
    QString mysqlPasswordInFile;
    QString sshPasswordInFile;
    /// Where they stand, counted from 1; 0 for a line the file lacks.
    int mysqlPasswordLine = 0;
    int sshPasswordLine = 0;
    /// The content is not text in the file's encoding (UTF-16, say): nothing
    /// was read, and the state holds the defaults.
    bool notText = false;
    /// The SSH save-password flag could not be read, or the file has no
    /// line for it (no "[ssh]" section, or one cut short): the flag's empty
    /// value is then not the user's choice.
    bool sshSavePasswordLost = false;
};

/// Reads content into state: the MySQL, SSH and mapping settings are replaced,
/// MySQLtable is appended to as it stands (it is meant to be empty); short
/// sections are padded and the mapping rewrites applied.
/// Every value that can be read is read; one that cannot takes its default and
/// is listed in the result, and so is a line outside every section that holds
/// anything. Lines end at LF, CR LF or CR; section headers may have blanks
/// around them.
ReadResult read(const QByteArray &content, AppState &state);

/// The text qualifier as the file keeps it: one double quote, or empty for
/// anything else.
QString storedTextQualifier(const QString &textQual);

/// Passwords that stay on their lines of the file.
struct PasswordsInFile {
    QString mysql;
    QString ssh;
};

/// The whole file for state; the text qualifier as storedTextQualifier gives
/// it. The password lines hold what inFile gives, empty by default.
QByteArray write(const AppState &state, const PasswordsInFile &inFile = {});

/// content with the given lines (counted from 1) emptied; every other
/// character, line ends included, as it was, in the content's own encoding
/// (UTF-16 stays UTF-16).
QByteArray withLinesEmptied(const QByteArray &content, const QList<int> &lines);

/// The lines of content that is not text in the file's encoding, as UTF-8:
/// UTF-16 decoded, any other byte taken as Latin-1. The lines stand where they
/// stand in content.
QByteArray asText(const QByteArray &content);

} // namespace SettingsFile
