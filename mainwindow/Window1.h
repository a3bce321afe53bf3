#pragma once
// The main window: the occurrence list with its column check boxes, separator
// choice, date-range buttons and export buttons.

#include "import/OccurrenceTable.h"
#include <QMainWindow>

class Window1 : public QMainWindow {
    Q_OBJECT
public:
    /// The open main window, or a newly made one (its open event run).
    static Window1 *get();
    /// The open main window, or nullptr; never makes one.
    static Window1 *existing();

    /// Shows a rebuilt list: columns, rows, widths, sort column; enables it.
    void showOccurrences(OccurrenceTable table);
    /// Writes the captions of the two date buttons.
    void setDateCaptions(const QString &from, const QString &to);
    /// Text of the chosen row of the separator choice ("," or ".").
    QString separatorText() const;
    /// Widens the window to width when it is narrower (never narrows it, never
    /// beyond the screen that shows it).
    void widenTo(int width);

private:
    explicit Window1(QWidget *parent = nullptr);
};
