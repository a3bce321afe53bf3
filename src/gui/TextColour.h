#pragma once
// A label's own text colour, through its palette so that style sheets stay out
// of the way of the system palette.

#include <QColor>
#include <QPalette>
#include <QWidget>

inline void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}
