#pragma once
// Reading and writing the ":"-separated mapping entries of the MySQL export.
// The one place the export takes an entry apart and puts it together again.

#include <QString>
#include <QStringList>

/// The fields of a mapping entry, field 0 first.
QStringList mappingFields(const QString &entry);
/// The entry made of these fields.
QString joinMappingFields(const QStringList &fields);
/// Field i of an entry, empty when the entry has fewer fields.
QString mappingField(const QString &entry, int i);
