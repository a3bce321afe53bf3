#pragma once
// SQL text the export builds itself. Names are quoted as identifiers and
// values travel as bound parameters or escaped string contents, so that no
// setting, cell or picked id changes what a statement does.

#include <QString>
#include <QStringList>

#include <optional>

/// "INSERT INTO `table` (`a`, `b`) VALUES (?, ?)" for a prepared insert.
QString insertStatement(const QString &table, const QStringList &columns);

/// The contents of a quoted MySQL string holding `text`, escaped as the client
/// library escapes strings: backslash, both quotes, NUL, line feed, carriage
/// return and Ctrl-Z.
QString escapeStringContents(const QString &text);

/// One placeholder of a query and the id it stands for; an id of nullopt leaves
/// the placeholder as written.
struct Placeholder {
    QString name;                 ///< e.g. "%F1%", found in any letter case
    std::optional<QString> id;
};

/// The query with its placeholders replaced in one pass (an id that itself
/// holds a placeholder is never replaced again). Inside a quoted string the id
/// goes in as escaped contents, inside backquotes as an escaped name. Written
/// bare, a plain word or number goes in as it is and any other id as a quoted,
/// escaped string. Quotes and comments of the query are recognised, so a
/// placeholder inside a comment is left alone.
QString substitutePlaceholders(const QString &query, const QList<Placeholder> &placeholders);
