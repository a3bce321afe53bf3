#pragma once
// SQL text the export builds itself. Names are quoted as identifiers and
// values travel as bound parameters or escaped string contents, so that no
// setting, cell or picked id changes what a statement does.

#include <QString>
#include <QStringList>

#include <optional>

class MySqlClient;

/// The start of an insert of several rows in one statement:
/// "INSERT INTO `table` (`a`, `b`) VALUES ".
QString insertRowsHead(const QString &table, const QStringList &columns);

/// One row of such an insert, "(IF(@datelens_row := 7, 'x', NULL), 'y')": the
/// values as given (literals the server's rules have escaped), the first of
/// them also leaving `marker` (never 0) in a session variable when the server
/// reaches the row. After a failed statement, rowMarkerQuery() reads the
/// marker of the row the server stopped at.
QString markedRowTuple(qint64 marker, const QStringList &literals);

/// "SELECT @datelens_row AS r": the marker of the last row the server reached.
QString rowMarkerQuery();

/// What of a session's sql_mode changes how the server reads quotes.
struct SqlMode {
    /// NO_BACKSLASH_ESCAPES: a backslash in a string is a plain character; a
    /// quote inside a string can only be doubled.
    bool noBackslashEscapes = false;
    /// ANSI_QUOTES: double quotes enclose names, not strings.
    bool ansiQuotes = false;
    /// The server's version as a number (10.11.6 is 101106): a comment such
    /// as "/*!50700 ... */" or "/*M!100500 ... */" is run by a server of that
    /// version or later only. 0 when not known: such a comment counts as a comment.
    unsigned long serverVersion = 0;

    /// From the text of @@sql_mode (a comma-separated list, any letter case).
    static SqlMode fromText(const QString &sqlMode);
};

/// The session's sql_mode as the server has it now; nullopt when the server
/// does not say (the client's errorMessage() tells why).
std::optional<SqlMode> sessionSqlMode(MySqlClient &db);

/// The contents of a MySQL string enclosed in `quote` (' or ") holding `text`,
/// escaped as the client library escapes strings for a session in `mode`:
/// normally backslash, both quotes, NUL, line feed, carriage return and Ctrl-Z
/// get a backslash; with NO_BACKSLASH_ESCAPES only the enclosing quote is
/// doubled, as nothing else can end the string there.
QString escapeStringContents(const QString &text, QChar quote = QLatin1Char('\''), SqlMode mode = {});

/// One placeholder of a query and the id it stands for; an id of nullopt leaves
/// the placeholder as written.
struct Placeholder {
    QString name;                 ///< e.g. "%F1%", found in any letter case
    std::optional<QString> id;
};

/// The query with its placeholders replaced in one pass (an id that itself
/// holds a placeholder is never replaced again). The query is read as a
/// session in `mode` reads it. Inside a quoted string the id goes in as escaped
/// contents, inside a quoted name (backquotes, or double quotes with
/// ANSI_QUOTES) as an escaped name. Written bare, a plain word or number goes
/// in as it is and any other id as a quoted, escaped string. Comments are
/// recognised as the server recognises them, so a placeholder inside a comment
/// is left alone, while the contents of an executable comment ("/*! ... */",
/// "/*M! ... */"), which the server runs, are read as SQL.
QString substitutePlaceholders(const QString &query, const QList<Placeholder> &placeholders, SqlMode mode);
