#pragma once
// The save dialog of the CSV export, replaceable so that the export runs
// without a person at the screen (tests, scripted use).

#include <QString>
#include <functional>

class QWidget;

/// Asks where to save: parent window, title and suggested file name; returns
/// the chosen path, or an empty text when cancelled.
using CsvSaveDialog = std::function<QString(QWidget *parent, const QString &title,
                                            const QString &suggestedName)>;

/// The dialog App::ExportDataCSV asks; the platform's save dialog when empty.
CsvSaveDialog &csvSaveDialog();
