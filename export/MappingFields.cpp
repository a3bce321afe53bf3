/*
 * Splits at every colon and joins with colons, without escaping: a field holding one becomes two.
 */
#include "export/MappingFields.h"

QStringList mappingFields(const QString &entry)
{
    return entry.split(QLatin1Char(':'));
}

QString joinMappingFields(const QStringList &fields)
{
    return fields.join(QLatin1Char(':'));
}

QString mappingField(const QString &entry, int i)
{
    return mappingFields(entry).value(i);
}
