#pragma once
// The extra data fields of the MySQL export (mapping entries 15 to 17): what
// their data text is, how a value is picked from it and where the pick is kept.

#include "export/MySqlClient.h"
#include "export/SqlText.h"

#include <QString>

/// Mapping entry of extra data field n (1..3).
constexpr int extraDataEntry(int n) { return 14 + n; }

/// The shown text of a query row: id, " - " and text. Popup 1 always shows the
/// separator; popups 2 and 3 show the id alone when the text is empty.
QString queryRowText(int popup, const QString &id, const QString &text);

/// The id of a static row: its text before the first " - ", trimmed.
QString idOfStaticRow(const QString &rowText);

/// The chosen id of a query row: the id as read, without white space at either end.
QString idOfQueryRow(const QString &id);

/// The entry with field 4 (the chosen value) set to `value`: missing fields are
/// added empty, every other field keeps its text.
QString withChosenValue(const QString &entry, const QString &value);

/// Runs the query of an extra data field on the window's connection: the ids go
/// into its placeholders as the session reads quotes at this moment (its
/// sql_mode), and the query runs read-only, so that opening the window never
/// changes the database. nullopt on failure, the reason in db.errorMessage().
std::optional<MySqlResult> runExtraDataQuery(MySqlClient &db, const QString &query, const QList<Placeholder> &ids);
