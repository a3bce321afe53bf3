#pragma once
// A mapping entry (an item of MySQLmatch) is a short record whose fields are
// joined with ":". A field may itself hold a ":" (a query with concat(a,':',b), a
// column type enum('a:b'), a description): such a colon is written as "\:", and a
// run of backslashes that stands right before a colon (or at the end of a field
// followed by another field) is doubled, so that every field list reads back
// whole. An entry whose fields hold no ":" and end in no "\" is written byte for
// byte as the plain join, and every entry without a backslash before a colon
// reads exactly as splitting it at every ":".
//
// Every reader and writer of mapping entries goes through these two functions.

#include <QString>
#include <QStringList>

/// The fields of a mapping entry, numbered from 0. An empty entry has one empty
/// field, as a plain split gives.
QStringList mappingFields(const QString &entry);

/// Field number `index` of a mapping entry; empty when the entry has fewer fields.
QString mappingField(const QString &entry, qsizetype index);

/// The mapping entry of these fields, the inverse of mappingFields.
QString mappingEntry(const QStringList &fields);
