/*
 * Builds the export's insert statement and puts picked ids into queries the user wrote.
 * substitutePlaceholders() walks the query once, tracking whether it is in bare SQL, a quoted text
 * or a comment, and asks idFor() for the form of the id that fits there. Strings go through
 * escapeStringContents(), backquoted names have their backquotes doubled. The tracked state
 * follows the query's own characters only, never those of an inserted id.
 */
#include "export/SqlText.h"

#include "export/MySqlClient.h"

#include <QRegularExpression>

QString insertStatement(const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList marks;
    for (const QString &c : columns) {
        names << MySqlClient::quoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    // The arg() with several texts replaces all markers in one go, so a "%2" inside a table name
    // is not taken for a marker.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(MySqlClient::quoteIdentifier(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Goes character by character, so a backslash it adds is not escaped again: O'Brien becomes
// O\'Brien.
QString escapeStringContents(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case 0: out += QStringLiteral("\\0"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case 26: out += QStringLiteral("\\Z"); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '"': out += QStringLiteral("\\\""); break;
        default: out += ch;
        }
    }
    return out;
}

namespace {

// With Unicode properties on, \w takes letters of any script: 12, 3.50 and Köln pass, while -5 and
// "a b" do not and get quoted.
bool plainWordOrNumber(const QString &id)
{
    static const QRegularExpression word(QStringLiteral(R"(^(\w+|\d+\.\d+)$)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return word.match(id).hasMatch();
}

enum class Context { Bare, SingleQuoted, DoubleQuoted, Backquoted, Comment };

QString idFor(const QString &id, Context where)
{
    switch (where) {
    case Context::SingleQuoted:
    case Context::DoubleQuoted:
        return escapeStringContents(id);
    case Context::Backquoted: {
        QString name = id;
        // MySQL allows no NUL in an identifier.
        name.remove(QChar(0));
        return name.replace(QLatin1Char('`'), QStringLiteral("``"));
    }
    // Bare SQL: the comment state does not get here, as no placeholder is looked for inside
    // comments.
    default:
        return plainWordOrNumber(id) ? id : QLatin1Char('\'') + escapeStringContents(id) + QLatin1Char('\'');
    }
}

} // namespace

QString substitutePlaceholders(const QString &query, const QList<Placeholder> &placeholders)
{
    QString out;
    out.reserve(query.size());
    Context ctx = Context::Bare;
    QChar commentEnd; // '\n' for line comments, '*' for block comments
    const qsizetype n = query.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = query[i];
        // A null character at the end of the query, which matches none of the two-character tests
        // below.
        const QChar next = i + 1 < n ? query[i + 1] : QChar();
        if (ctx != Context::Comment) {
            bool replaced = false;
            // The first match in list order wins, so a name that begins with another one has to
            // come before it.
            for (const Placeholder &p : placeholders) {
                if (p.id && !p.name.isEmpty()
                    && QStringView(query).mid(i, p.name.size()).compare(p.name, Qt::CaseInsensitive) == 0) {
                    out += idFor(*p.id, ctx);
                    i += p.name.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        switch (ctx) {
        case Context::Bare:
            if (ch == QLatin1Char('\'')) ctx = Context::SingleQuoted;
            else if (ch == QLatin1Char('"')) ctx = Context::DoubleQuoted;
            else if (ch == QLatin1Char('`')) ctx = Context::Backquoted;
            else if (ch == QLatin1Char('#')
                     || (ch == QLatin1Char('-') && next == QLatin1Char('-')
                         && (i + 2 >= n || query[i + 2].isSpace()))) {
                // MySQL wants white space or the end after "--": "5--3" stays an expression, "5 --
                // 3" opens a comment.
                ctx = Context::Comment;
                commentEnd = QLatin1Char('\n');
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
                ctx = Context::Comment;
                commentEnd = QLatin1Char('*');
                out += ch;
                out += next;
                i += 2;
                continue;
            }
            break;
        case Context::SingleQuoted:
        case Context::DoubleQuoted:
        case Context::Backquoted: {
            const QChar quote = ctx == Context::SingleQuoted ? QLatin1Char('\'')
                              : ctx == Context::DoubleQuoted ? QLatin1Char('"') : QLatin1Char('`');
            // A backslash escapes the next character in strings; a doubled
            // quote stays inside in all three.
            const bool escaped = ctx != Context::Backquoted && ch == QLatin1Char('\\') && i + 1 < n;
            // Copying the pair whole keeps its second character from closing the text: in 'it''s'
            // only the last quote does.
            if (escaped || (ch == quote && next == quote)) {
                out += ch;
                out += next;
                i += 2;
                continue;
            }
            if (ch == quote)
                ctx = Context::Bare;
            break;
        }
        case Context::Comment:
            if (commentEnd == QLatin1Char('\n') && ch == QLatin1Char('\n')) {
                // The line feed itself is copied below, so the line after the comment stays a line
                // of its own.
                ctx = Context::Bare;
            } else if (commentEnd == QLatin1Char('*') && ch == QLatin1Char('*') && next == QLatin1Char('/')) {
                ctx = Context::Bare;
                out += ch;
                out += next;
                i += 2;
                continue;
            }
            break;
        }
        // Whatever was not handled as a placeholder or a pair goes out unchanged, the opening and
        // closing quotes included.
        out += ch;
        ++i;
    }
    return out;
}
