#pragma once
// The extra data fields of the MySQL export: what their data text is and how a
// value is picked from it.

#include "core/sql/MySqlClient.h"
#include "core/sql/SqlText.h"

#include <QString>

/// The shown text of a query row: id, " - " and text. Popup 1 always shows the
/// separator; popups 2 and 3 show the id alone when the text is empty.
QString queryRowText(int popup, const QString &id, const QString &text);

/// The id of a static row: its text before the first " - ", trimmed.
QString idOfStaticRow(const QString &rowText);

/// The chosen id of a query row: the id as read, without white space at either end.
QString idOfQueryRow(const QString &id);

/// Runs the query of an extra data field on the window's connection: the ids go
/// into its placeholders as the session reads quotes at this moment (its
/// sql_mode), and the query runs read-only, so that opening the window never
/// changes the database. nullopt on failure, the reason in db.errorMessage().
std::optional<MySqlResult> runExtraDataQuery(MySqlClient &db, const QString &query, const QList<Placeholder> &ids);
