#pragma once
// The settings as the file lists them, for tests that state settings, or check
// them, by their place in the file and a mapping record by its text.

#include "core/settings/SettingsFile.h"

#include <QString>
#include <QStringList>

/// The text of record `index` in the file's order; empty past the end.
inline QString entryText(const ColumnMapping &mapping, int index)
{
    return SettingsFile::mappingValues(mapping).value(index);
}

/// Sets record `index` from its text; a blank mapping first gets the reader's
/// "0:" records.
inline void setEntry(ColumnMapping &mapping, int index, const QString &text)
{
    QStringList values = SettingsFile::mappingValues(mapping);
    while (values.size() <= index || values.size() < 21)
        values << QStringLiteral("0:");
    values[index] = text;
    mapping = SettingsFile::columnMapping(values);
}

/// Sets value `index` of the MySQL or SSH settings, counted in the file's order.
inline void setValue(MySqlSettings &settings, int index, const QString &text)
{
    QStringList values = SettingsFile::mysqlValues(settings);
    values[index] = text;
    settings = SettingsFile::mysqlSettings(values);
}
inline void setValue(SshSettings &settings, int index, const QString &text)
{
    QStringList values = SettingsFile::sshValues(settings);
    values[index] = text;
    settings = SettingsFile::sshSettings(values);
}
