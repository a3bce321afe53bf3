#include "core/export/ExtraData.h"


#include <QStringList>

#include <algorithm>

QString queryRowText(int popup, const QString &id, const QString &text)
{
    if (popup != 1 && text.isEmpty())
        return id;
    return id + QStringLiteral(" - ") + text;
}

QString idOfStaticRow(const QString &rowText)
{
    const qsizetype cut = rowText.indexOf(QLatin1String(" - "));
    return (cut < 0 ? rowText : rowText.left(cut)).trimmed();
}

QString idOfQueryRow(const QString &id)
{
    return id.trimmed();
}

std::optional<MySqlResult> runExtraDataQuery(MySqlClient &db, const QString &query, const QList<Placeholder> &ids)
{
    QString sql = query;
    const bool anyId = std::any_of(ids.begin(), ids.end(), [](const Placeholder &p) { return p.id.has_value(); });
    if (anyId) {
        // Asked each time: the mode decides what ends a quoted string, and
        // nothing but the server knows it for sure.
        const std::optional<SqlMode> mode = sessionSqlMode(db);
        if (!mode)
            return std::nullopt;
        sql = substitutePlaceholders(query, ids, *mode);
    }
    return db.selectReadOnly(sql);
}
