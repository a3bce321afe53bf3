// The menu bar: items with their names, captions and shortcuts in order, the
// bindings to App's handlers, Close on the main window and the Edit items on the
// focused text field.
#include "gui/App.h"
#include "gui/MenuBar1.h"
#include "gui/wAbout.h"
#include "gui/Window1.h"
#include "gui/wPrefs.h"

#include <QLineEdit>
#include <QMenu>
#include <QtTest>

// Checks the single menu bar against App's command handlers, with a fresh App on the stack for
// each test. The first test compares the bar with a table of expected items. The later ones run
// items through a handler looked up by name or through the item's own trigger, and watch the
// effect on dialogs, the main window or a text field. Handlers exist only after addMenuHandlers,
// so tests that rely on them call it first. The bar is one shared object, fetched through
// instance() wherever it is needed.
class TestMenuBar : public QObject {
    Q_OBJECT

private slots:
    void itemsNamesCaptionsAndShortcuts()
    {
        App app;
        MenuBar1 *bar = MenuBar1::instance();
        QCOMPARE(MenuBar1::instance(), bar);

        struct Row { const char *menu, *name, *caption, *shortcut; bool separator; };
        const Row rows[] = {
            {"FileMenu", "FileOpen", "Open...", "Ctrl+O", false},
            {"FileMenu", "FileClose", "Close", "Ctrl+W", false},
            {"FileMenu", "UntitledSeparator", "", "", true},
            {"FileMenu", "FileQuit", "&Quit", "Ctrl+Q", false},
            {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z", false},
            {"EditMenu", "UntitledMenu1", "", "", true},
            {"EditMenu", "EditCut", "Cu&t", "Ctrl+X", false},
            {"EditMenu", "EditCopy", "&Copy", "Ctrl+C", false},
            {"EditMenu", "EditPaste", "&Paste", "Ctrl+V", false},
            {"EditMenu", "EditClear", "&Delete", "", false},
            {"EditMenu", "UntitledMenu0", "", "", true},
            {"EditMenu", "EditSelectAll", "Select &All", "Ctrl+A", false},
            {"EditMenu", "Preferences", "Preferences...", "Ctrl+,", false},
            {"HelpMenu", "HelpAboutDatelens", "About Datelens Pro", "", false},
        };
        QStringList menus;
        for (QAction *m : bar->actions())
            menus << m->objectName() + u'=' + m->text();
        QCOMPARE(menus, QStringList({"FileMenu=&File", "EditMenu=&Edit", "HelpMenu=Help"}));

        QMap<QString, int> position;
        // The map starts each menu's counter at 0 and raises it per row, so FileOpen must sit at
        // 0, FileClose at 1, and EditUndo again at 0. An item missing from its menu gives index
        // -1, which matches no counter.
        for (const Row &r : rows) {
            QAction *a = bar->item(QLatin1String(r.name));
            QVERIFY2(a, r.name);
            QCOMPARE(a->isSeparator(), r.separator);
            if (!r.separator) {
                QCOMPARE(a->text(), QLatin1String(r.caption));
                // An empty string makes an empty key sequence, so EditClear and HelpAboutDatelens
                // must have no shortcut.
                QCOMPARE(a->shortcut(), QKeySequence(QLatin1String(r.shortcut)));
            }
            QMenu *menu = bar->menu(QLatin1String(r.menu));
            QVERIFY(menu);
            const int at = menu->actions().indexOf(a);
            QCOMPARE(at, position[QLatin1String(r.menu)]++);
        }
        // The loop can't notice extra items after the last listed one; the sizes do, 4 + 9 + 1 for
        // the 14 rows.
        QCOMPARE(bar->menu("FileMenu")->actions().size(), 4);
        QCOMPARE(bar->menu("EditMenu")->actions().size(), 9);
        QCOMPARE(bar->menu("HelpMenu")->actions().size(), 1);
        // On macOS Qt moves items with these roles into the application menu.
        QCOMPARE(bar->item("FileQuit")->menuRole(), QAction::QuitRole);
        QCOMPARE(bar->item("Preferences")->menuRole(), QAction::PreferencesRole);
        QCOMPARE(bar->item("HelpAboutDatelens")->menuRole(), QAction::AboutRole);
    }

    void itemsRunTheHandlersBoundByName()
    {
        App app;
        QVERIFY(!app.menuHandler(QStringLiteral("FileOpen")));
        app.addMenuHandlers();
        for (const char *name : {"FileClose", "FileOpen", "HelpAboutDatelens", "Preferences"})
            QVERIFY2(app.menuHandler(QLatin1String(name)), name);
        QVERIFY(!app.menuHandler(QStringLiteral("FileQuit")));

        // Preferences: the dialog opens modally on its first tab; the command
        // returns once it is closed.
        bool prefsOpened = false;
        // Queued before the command runs, because the command blocks until the dialog closes; the
        // timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<wPrefs *>(QApplication::activeModalWidget()));
            prefsOpened = true;
            QApplication::activeModalWidget()->close();
        });
        // The first call looks the handler up, the second pair of parentheses runs it.
        QVERIFY(app.menuHandler(QStringLiteral("Preferences"))());
        // A failed check inside the lambda only leaves the lambda, so the flag proves that the
        // dialog was really met.
        QVERIFY(prefsOpened);
        QTRY_VERIFY(!wPrefs::existing());

        // About: the box opens modally and the command returns once it is closed.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<wAbout *>(QApplication::activeModalWidget()));
            opened = true;
            QApplication::activeModalWidget()->close();
        });
        MenuBar1::instance()->item(QStringLiteral("HelpAboutDatelens"))->trigger();
        QVERIFY(opened);
        QVERIFY(!wAbout::existing());
    }

    void fileCloseClosesTheMainWindowOnly()
    {
        App app;
        app.addMenuHandlers();
        Window1 *w = Window1::instance();
        w->setMenuBar(MenuBar1::instance());
        w->show();
        QWidget other;
        other.show();
        // Another window is made active, so that Close has to pick the main window and not the
        // active one.
        other.activateWindow();
        // Turns null when the window is destroyed, so the wait below asks for deletion, not mere
        // hiding.
        QPointer<Window1> guard = w;
        MenuBar1 *bar = MenuBar1::instance();
        bar->item(QStringLiteral("FileClose"))->trigger();
        QTRY_VERIFY(!guard);
        QVERIFY(other.isVisible());
        // With the main window gone, the next request makes a new bar, and Close
        // with no main window does nothing.
        QPointer<MenuBar1> next = MenuBar1::instance();
        QVERIFY(next && next->item(QStringLiteral("FileOpen")));
        // No window owns this bar, so it is deleted here.
        delete next;
        QVERIFY(app.menuHandler(QStringLiteral("FileClose"))());
        // The handler must not create a main window just to close it.
        QVERIFY(!Window1::existing());
    }

    void editItemsWorkOnTheFocusedTextField()
    {
        App app;
        QWidget window;
        auto *field = new QLineEdit(QStringLiteral("hello"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        MenuBar1 *bar = MenuBar1::instance();
        QAction *selectAll = bar->item(QStringLiteral("EditSelectAll"));
        // Sent by hand in place of opening the menu; it is repeated after each change to the
        // field, so the items are judged on its current selection and undo state.
        emit bar->menu(QStringLiteral("EditMenu"))->aboutToShow();
        QVERIFY(selectAll->isEnabled());
        QVERIFY(!bar->item(QStringLiteral("EditCut"))->isEnabled()); // nothing selected yet
        selectAll->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("hello"));
        emit bar->menu(QStringLiteral("EditMenu"))->aboutToShow();
        QVERIFY(bar->item(QStringLiteral("EditClear"))->isEnabled());
        bar->item(QStringLiteral("EditClear"))->trigger();
        QCOMPARE(field->text(), QString());
        emit bar->menu(QStringLiteral("EditMenu"))->aboutToShow();
        bar->item(QStringLiteral("EditUndo"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("hello"));
        // Preferences stays available whatever has the focus.
        QVERIFY(bar->item(QStringLiteral("Preferences"))->isEnabled());
        // This bar was never given to a window, so the test deletes it.
        delete bar;
    }
};

QTEST_MAIN(TestMenuBar)
#include "test_menubar.moc"
