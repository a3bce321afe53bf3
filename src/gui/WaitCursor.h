#pragma once
// The wait cursor for the lifetime of a long operation on the user-interface
// thread (a message shown meanwhile brings the arrow back on its own).

#include <QCursor>
#include <QGuiApplication>

struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor()
    {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
