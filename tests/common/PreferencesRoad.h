#pragma once
// Preferences from the menu, as the user opens them: `use` runs inside the
// open, modal dialog; afterwards the dialog must be closed.

#include "gui/App.h"
#include "gui/wPrefs.h"

#include <QTimer>
#include <QtTest>

#include <functional>

inline void inPreferences(App &app, const std::function<void(wPrefs *)> &use)
{
    bool ran = false;
    QTimer::singleShot(0, &app, [&] {
        wPrefs *d = wPrefs::existing();
        QVERIFY(d && d->isVisible());
        ran = true;
        use(d);
    });
    QVERIFY(app.menuHandler(QStringLiteral("Preferences"))());
    QVERIFY(ran);
    QVERIFY(!wPrefs::existing() || !wPrefs::existing()->isVisible());
}
