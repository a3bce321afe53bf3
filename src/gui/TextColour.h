#pragma once
// A label's own text colour, through its palette so that style sheets stay out
// of the way of the system palette; and whether the system shows its dark
// appearance, which picks the colours a window sets as it opens.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

inline void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

/// The system's palette in force is a dark one: its window background is
/// darker than its text. Asked of the application's palette, not a window's
/// own, so that a colour a window has set on itself does not count.
inline bool darkAppearance()
{
    const QPalette p = QApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}
