/*
 * Hands out one main window at a time through get() and existing().
 */
#include "mainwindow/Window1.h"
#include <QPointer>

// Closing deletes the window, which turns this pointer null by itself; get() then makes a new one.
static QPointer<Window1> s_window;

Window1::Window1(QWidget *parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
}

Window1 *Window1::get()
{
    if (!s_window)
        s_window = new Window1;
    return s_window;
}

Window1 *Window1::existing() { return s_window; }

void Window1::showOccurrences(OccurrenceTable) {}
void Window1::setDateCaptions(const QString &, const QString &) {}
QString Window1::separatorText() const { return QStringLiteral(","); }
void Window1::widenTo(int width) { if (this->width() < width) resize(width, height()); }
