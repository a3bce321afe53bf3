#pragma once
// The texts of the cells in the form each reader wants. A line break in an
// event's text is a line feed, or a literal "<br>" in any letter case (the list
// shows both alike); each reader writes it its own way, and the CSV forms add
// their quoting rules.

#include <QString>

/// The form a cell's text takes for its reader.
enum class CellStyle {
    List,      ///< The list: "<br>" for a line break.
    Copy,      ///< The clipboard: a blank for a line break and for a TAB.
    CsvQuoted, ///< CSV with the double-quote qualifier: quotes doubled, CR for a line break.
    CsvPlain,  ///< CSV without qualifier: ";" becomes ",", "<br>" for a line break.
    MySql      ///< The MySQL export: a line feed for a line break.
};

/// An event's text written in a style: its line breaks as the style writes
/// them, and the CSV rules in the CSV styles. The list and plain CSV leave a
/// typed "<br>" as it was typed.
QString cellText(const QString &text, CellStyle style);

/// A value's text (a date, a number) in a style: only the CSV rules apply, as
/// a separator or a date form may hold ";" or a quote; other styles leave it.
QString csvCellText(const QString &text, CellStyle style);

/// The most characters cellText() can make of text in a style.
qint64 cellTextBound(const QString &text, CellStyle style);
