/*
 * Builds and takes apart the texts of picked rows, and stores the pick in its mapping entry.
 */
#include "export/ExtraData.h"

#include "settings/MappingEntry.h"

#include <QStringList>

QString queryRowText(int popup, const QString &id, const QString &text)
{
    if (popup != 1 && text.isEmpty())
        return id;
    return id + QStringLiteral(" - ") + text;
}

QString idOfStaticRow(const QString &rowText)
{
    // "7 - A - B" gives "7"; without a separator the whole text is the id.
    const qsizetype cut = rowText.indexOf(QLatin1String(" - "));
    return (cut < 0 ? rowText : rowText.left(cut)).trimmed();
}

QString withChosenValue(const QString &entry, const QString &value)
{
    QStringList fields = mappingFields(entry);
    // Makes index 4 exist.
    while (fields.size() < 5)
        fields.append(QString());
    fields[4] = value;
    return mappingEntry(fields);
}
