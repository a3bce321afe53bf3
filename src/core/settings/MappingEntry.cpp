/*
 * Splits a mapping entry into its fields and joins fields back into an entry. Both directions
 * count backslashes as a run and let what follows the run decide whether they are escapes or plain
 * text. A change to the escaping on one side needs the matching change on the other.
 */
#include "core/settings/MappingEntry.h"

QStringList mappingFields(const QString &entry)
{
    QStringList fields;
    QString field;
    const qsizetype n = entry.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = entry.at(i);
        if (c == u'\\') {
            qsizetype run = 0;
            while (i + run < n && entry.at(i + run) == u'\\')
                ++run;
            if (i + run < n && entry.at(i + run) == u':') {
                // Before a colon the backslashes come in pairs, and an odd one
                // left over makes the colon part of the field.
                field += QString(run / 2, u'\\');
                // After an even run i stands on the colon, which the next pass takes as a
                // separator.
                i += run;
                if (run % 2 == 1) {
                    field += u':';
                    ++i;
                }
            } else {
                field += QString(run, u'\\');
                i += run;
            }
        } else if (c == u':') {
            fields << field;
            field.clear();
            ++i;
        } else {
            field += c;
            ++i;
        }
    }
    fields << field;
    return fields;
}

QString mappingField(const QString &entry, qsizetype index)
{
    return mappingFields(entry).value(index);
}

QString mappingEntry(const QStringList &fields)
{
    QString entry;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const QString &field = fields.at(f);
        const bool last = f + 1 == fields.size();
        qsizetype run = 0; // backslashes seen right before the current position
        for (const QChar c : field) {
            if (c == u'\\') {
                ++run;
                entry += c;
                continue;
            }
            if (c == u':') {
                // One copy of the run is already in entry: for the field "a\:b" this adds a second
                // backslash and then "\:", so three stand before the colon.
                entry += QString(run, u'\\'); // the run doubled, then the escape
                entry += QStringLiteral("\\:");
            } else {
                entry += c;
            }
            run = 0;
        }
        // No colon follows the last field, so its trailing backslashes stay single.
        if (!last) {
            entry += QString(run, u'\\');
            entry += u':';
        }
    }
    return entry;
}
