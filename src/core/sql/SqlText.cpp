#include "core/sql/SqlText.h"

#include "core/sql/MySqlClient.h"

#include <QRegularExpression>

QString insertRowsHead(const QString &table, const QStringList &columns)
{
    QStringList names;
    for (const QString &c : columns)
        names << MySqlClient::quoteIdentifier(c);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(MySqlClient::quoteIdentifier(table), names.join(QStringLiteral(", ")));
}

namespace {
const QLatin1String kRowMarker("@datelens_row");
}

QString markedRowTuple(qint64 marker, const QStringList &literals)
{
    // The server takes a row's values in their order before it writes the
    // row or runs its triggers: the first value sets the marker. IF() hands
    // the value on unchanged (a marker is never 0).
    QString tuple = QStringLiteral("(");
    for (qsizetype i = 0; i < literals.size(); ++i) {
        if (i > 0)
            tuple += QStringLiteral(", ");
        if (i == 0)
            tuple += QStringLiteral("IF(%1 := %2, %3, NULL)").arg(kRowMarker, QString::number(marker), literals[i]);
        else
            tuple += literals[i];
    }
    return tuple + QLatin1Char(')');
}

QString rowMarkerQuery()
{
    return QStringLiteral("SELECT %1 AS r").arg(kRowMarker);
}

SqlMode SqlMode::fromText(const QString &sqlMode)
{
    SqlMode mode;
    for (const QString &flag : sqlMode.split(QLatin1Char(','))) {
        const QString f = flag.trimmed();
        if (f.compare(QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive) == 0)
            mode.noBackslashEscapes = true;
        else if (f.compare(QLatin1String("ANSI_QUOTES"), Qt::CaseInsensitive) == 0)
            mode.ansiQuotes = true;
    }
    return mode;
}

std::optional<SqlMode> sessionSqlMode(MySqlClient &db)
{
    const auto r = db.select(QStringLiteral("SELECT @@SESSION.sql_mode AS m"));
    if (!r || r->rowCount() != 1)
        return std::nullopt;
    SqlMode mode = SqlMode::fromText(r->text(0, QStringLiteral("m")));
    mode.serverVersion = db.serverVersion();
    return mode;
}

QString escapeStringContents(const QString &text, QChar quote, SqlMode mode)
{
    QString out;
    out.reserve(text.size() + 8);
    if (mode.noBackslashEscapes) {
        for (const QChar ch : text) {
            out += ch;
            if (ch == quote)
                out += ch;
        }
        return out;
    }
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

bool plainWordOrNumber(const QString &id)
{
    static const QRegularExpression word(QStringLiteral(R"(^(\w+|\d+\.\d+)$)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return word.match(id).hasMatch();
}

// Where the scanner stands in the query. A name quoted with double quotes
// (ANSI_QUOTES) reads like one in backquotes.
enum class Context { Bare, SingleQuoted, DoubleQuoted, Backquoted, DoubleQuotedName, Comment };

QChar closingQuote(Context ctx)
{
    switch (ctx) {
    case Context::SingleQuoted: return QLatin1Char('\'');
    case Context::DoubleQuoted:
    case Context::DoubleQuotedName: return QLatin1Char('"');
    default: return QLatin1Char('`');
    }
}

QString idFor(const QString &id, Context where, SqlMode mode)
{
    switch (where) {
    case Context::SingleQuoted:
    case Context::DoubleQuoted:
        return escapeStringContents(id, closingQuote(where), mode);
    case Context::Backquoted:
    case Context::DoubleQuotedName: {
        // A name can hold no NUL; its quote is doubled, and nothing else ends it.
        QString name = id;
        name.remove(QChar(0));
        const QChar quote = closingQuote(where);
        return name.replace(quote, QString(2, quote));
    }
    default:
        return plainWordOrNumber(id) ? id : QLatin1Char('\'') + escapeStringContents(id, QLatin1Char('\''), mode) + QLatin1Char('\'');
    }
}

// "--" starts a comment when a blank or a control character follows it, or
// nothing: the server's test is ASCII only (a non-breaking space is no blank).
bool lineCommentAt(const QString &query, qsizetype i)
{
    if (query[i] != QLatin1Char('-') || i + 1 >= query.size() || query[i + 1] != QLatin1Char('-'))
        return false;
    if (i + 2 >= query.size())
        return true;
    const char16_t after = query[i + 2].unicode();
    return after <= 0x20 || after == 0x7f;
}

// At "/*": how long the opening of an executable comment is ("/*!", "/*M!"
// and its version digits) when the server runs what follows as SQL; 0 when
// what follows is a comment to the server (a plain one, or one for a version
// the server is not).
qsizetype executableOpening(const QString &query, qsizetype i, unsigned long serverVersion)
{
    const qsizetype n = query.size();
    qsizetype at = i + 2;
    const bool maria = at + 1 < n && query[at] == QLatin1Char('M') && query[at + 1] == QLatin1Char('!');
    if (maria)
        at += 2;
    else if (at < n && query[at] == QLatin1Char('!'))
        at += 1;
    else
        return 0;
    const auto digit = [&](qsizetype k) { return k < n && query[k] >= QLatin1Char('0') && query[k] <= QLatin1Char('9'); };
    // A version is five digits (5.7.0 is 50700), or six (10.5.0 is 100500).
    if (!(digit(at) && digit(at + 1) && digit(at + 2) && digit(at + 3) && digit(at + 4)))
        return at - i;
    const qsizetype length = digit(at + 5) ? 6 : 5;
    const unsigned long version = QStringView(query).mid(at, length).toULong();
    // MariaDB leaves MySQL's own newer features (5.7 and on, in the "/*!" form) to MySQL.
    const bool runs = version <= serverVersion && (version < 50700 || version > 99999 || maria);
    return runs ? at + length - i : 0;
}

} // namespace

QString substitutePlaceholders(const QString &query, const QList<Placeholder> &placeholders, SqlMode mode)
{
    QString out;
    out.reserve(query.size());
    Context ctx = Context::Bare;
    QChar commentEnd; // '\n' for line comments, '*' for block comments
    // Inside "/*! ... */": SQL to the server, which its "*/" ends.
    bool executable = false;
    const qsizetype n = query.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = query[i];
        const QChar next = i + 1 < n ? query[i + 1] : QChar();
        if (ctx != Context::Comment) {
            bool replaced = false;
            for (const Placeholder &p : placeholders) {
                if (p.id && !p.name.isEmpty()
                    && QStringView(query).mid(i, p.name.size()).compare(p.name, Qt::CaseInsensitive) == 0) {
                    out += idFor(*p.id, ctx, mode);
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
            else if (ch == QLatin1Char('"')) ctx = mode.ansiQuotes ? Context::DoubleQuotedName : Context::DoubleQuoted;
            else if (ch == QLatin1Char('`')) ctx = Context::Backquoted;
            else if (ch == QLatin1Char('#') || lineCommentAt(query, i)) {
                ctx = Context::Comment;
                commentEnd = QLatin1Char('\n');
            } else if (executable && ch == QLatin1Char('*') && next == QLatin1Char('/')) {
                executable = false;
                out += ch;
                out += next;
                i += 2;
                continue;
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
                if (const qsizetype opening = executableOpening(query, i, mode.serverVersion); opening > 0 && !executable) {
                    executable = true;
                    out += QStringView(query).mid(i, opening);
                    i += opening;
                    continue;
                }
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
        case Context::Backquoted:
        case Context::DoubleQuotedName: {
            const QChar quote = closingQuote(ctx);
            // A backslash escapes the next character in strings, unless the
            // session reads it as a plain character; a doubled quote stays
            // inside in all of them.
            const bool inString = ctx == Context::SingleQuoted || ctx == Context::DoubleQuoted;
            const bool escaped = inString && !mode.noBackslashEscapes && ch == QLatin1Char('\\') && i + 1 < n;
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
        out += ch;
        ++i;
    }
    return out;
}
