/*
 * Builds the File, Edit and Help menus and routes what the user picks in them. Items whose work
 * belongs to the program hand their object name to runBound, which asks App for the handler bound
 * to that name, so the names are keys and must match the bindings. The editing items go to
 * editFocused instead, which acts on whichever text control has the focus. The same function also
 * answers whether an operation is possible, and updateEditItems uses that answer to switch the
 * items on and off.
 */
#include "gui/MenuBar1.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

// The menus must exist before the closing updateEditItems call, which finds the Edit menu by name.
// That call sets the first state, as focusChanged reports only later changes.
MenuBar1::MenuBar1()
{
    setObjectName(QStringLiteral("MenuBar1"));
    FileMenu();
    EditMenu();
    HelpMenu();
    connect(qApp, &QApplication::focusChanged, this, &MenuBar1::updateEditItems);
    updateEditItems();
}

QMenu *MenuBar1::menu(const QString &name) const { return findChild<QMenu *>(name); }

// Looks inside the menus, so the action that opens a menu from the bar is not found, although it
// carries the menu's name. Separators are named too and can be found. An unknown name gives
// nullptr.
QAction *MenuBar1::item(const QString &name) const
{
    for (QMenu *m : findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

// The bar is passed as parent because addMenu does not take ownership; it is also what lets menu()
// find the new menu among the bar's children.
QMenu *MenuBar1::addNamedMenu(const QString &name, const QString &caption)
{
    auto *m = new QMenu(caption, this);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    addMenu(m);
    return m;
}

QAction *MenuBar1::addItem(QMenu *menu, const QString &name, const QString &caption,
                           const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    return a;
}

void MenuBar1::addSeparator(QMenu *menu, const QString &name)
{
    menu->addSeparator()->setObjectName(name);
}

// The handler is looked up at each trigger, so it can be bound after the menus are built. Without
// an App or a handler nothing happens, and the handler's bool result is dropped.
void MenuBar1::runBound(const QString &name)
{
    if (App *app = App::instance())
        if (auto handler = app->menuHandler(name))
            handler();
}

void MenuBar1::FileMenu()
{
    QMenu *m = addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    connect(addItem(m, QStringLiteral("FileOpen"), QStringLiteral("Open..."), QKeySequence(QStringLiteral("Ctrl+O"))),
            &QAction::triggered, this, [this] { runBound(QStringLiteral("FileOpen")); });
    connect(addItem(m, QStringLiteral("FileClose"), QStringLiteral("Close"), QKeySequence(QStringLiteral("Ctrl+W"))),
            &QAction::triggered, this, [this] { runBound(QStringLiteral("FileClose")); });
    addSeparator(m, QStringLiteral("UntitledSeparator"));
#ifdef Q_OS_WIN
    QAction *quit = addItem(m, QStringLiteral("FileQuit"), QStringLiteral("E&xit"));
#else
    QAction *quit = addItem(m, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
#endif
    // On macOS the role moves the item into the application menu, as do the preferences and about
    // roles further down.
    quit->setMenuRole(QAction::QuitRole);
    // Closing every window quits the program through its usual shut-down.
    connect(quit, &QAction::triggered, qApp, [] {
        // The queued connection runs this from the event loop, after the triggered signal has
        // returned, so windows are not closed in the middle of the menu's own handling.
        QApplication::closeAllWindows();
        // topLevelWidgets also lists hidden windows, so visibility tells whether one stayed open.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                return; // a window refused to close
        // Needed when no window was open, as then there is no last window whose closing could end
        // the program.
        QCoreApplication::quit();
    }, Qt::QueuedConnection);
}

namespace {

// The values travel as int in each item's "editOp" property and are cast back in updateEditItems.
enum class Edit { Undo, Cut, Copy, Paste, Clear, SelectAll };

// The standard editing of the focused text control; other widgets get nothing.
bool editFocused(Edit op, bool apply)
{
    // With apply false this just reports whether op is possible. With apply true it acts first, so
    // the result describes the state afterwards: a Cut that removed the selection returns false.
    // No focused widget means w is null, the casts fail and the answer is false.
    QWidget *w = QApplication::focusWidget();
    // A spin box is edited through its inner line edit, so that takes its place for the tests
    // below.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        w = spin->findChild<QLineEdit *>();
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        const bool editable = !line->isReadOnly();
        switch (op) {
        case Edit::Undo: if (apply) line->undo(); return editable && line->isUndoAvailable();
        case Edit::Cut: if (apply) line->cut(); return editable && line->hasSelectedText();
        // Copy needs a selection but not an editable field, so read-only text can still be copied.
        case Edit::Copy: if (apply) line->copy(); return line->hasSelectedText();
        case Edit::Paste: if (apply) line->paste(); return editable;
        case Edit::Clear: if (apply) line->del(); return editable && line->hasSelectedText();
        case Edit::SelectAll: if (apply) line->selectAll(); return !line->text().isEmpty();
        }
    }
    // Generic because QTextEdit and QPlainTextEdit offer the same calls without a common base
    // class that declares them.
    auto edit = [&](auto *t) {
        const bool editable = !t->isReadOnly();
        const bool selected = t->textCursor().hasSelection();
        switch (op) {
        case Edit::Undo: if (apply) t->undo(); return editable && t->document()->isUndoAvailable();
        case Edit::Cut: if (apply) t->cut(); return editable && selected;
        case Edit::Copy: if (apply) t->copy(); return selected;
        case Edit::Paste: if (apply) t->paste(); return editable;
        case Edit::Clear:
            // textCursor() returns a copy, but removing text through it changes the document
            // itself.
            if (apply) t->textCursor().removeSelectedText();
            return editable && selected;
        case Edit::SelectAll: if (apply) t->selectAll(); return !t->document()->isEmpty();
        }
        return false;
    };
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return edit(t);
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        return edit(t);
    return false;
}

} // namespace

void MenuBar1::EditMenu()
{
    QMenu *m = addNamedMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    auto editItem = [&](const char *name, const char *caption, const char *keys, Edit op) {
        QAction *a = addItem(m, QLatin1String(name), QLatin1String(caption),
                             keys ? QKeySequence(QLatin1String(keys)) : QKeySequence());
        // This property marks the item for updateEditItems; Preferences and the separators lack it
        // and are left alone.
        a->setProperty("editOp", int(op));
        connect(a, &QAction::triggered, this, [op] { editFocused(op, true); });
    };
    editItem("EditUndo", "&Undo", "Ctrl+Z", Edit::Undo);
    addSeparator(m, QStringLiteral("UntitledMenu1"));
    editItem("EditCut", "Cu&t", "Ctrl+X", Edit::Cut);
    editItem("EditCopy", "&Copy", "Ctrl+C", Edit::Copy);
    editItem("EditPaste", "&Paste", "Ctrl+V", Edit::Paste);
    // Has no shortcut, so the Delete key stays with the focused widget.
    editItem("EditClear", "&Delete", nullptr, Edit::Clear);
    addSeparator(m, QStringLiteral("UntitledMenu0"));
    editItem("EditSelectAll", "Select &All", "Ctrl+A", Edit::SelectAll);
    QAction *prefs = addItem(m, QStringLiteral("Preferences"), AppTexts::ltMenuPrefs(), QKeySequence(QStringLiteral("Ctrl+,")));
    prefs->setMenuRole(QAction::PreferencesRole);
    connect(prefs, &QAction::triggered, this, [this] { runBound(QStringLiteral("Preferences")); });
    // A selection can change without a focus change, so the state is worked out again just before
    // the menu opens.
    connect(m, &QMenu::aboutToShow, this, &MenuBar1::updateEditItems);
}

void MenuBar1::HelpMenu()
{
    QMenu *m = addNamedMenu(QStringLiteral("HelpMenu"), QStringLiteral("Help"));
    QAction *about = addItem(m, QStringLiteral("HelpAboutDatelens"), AppTexts::ltAbout());
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { runBound(QStringLiteral("HelpAboutDatelens")); });
}

// The Edit items follow the focused text control; when no text control has the
// focus they are off, so that their keys reach the focused widget itself (the
// occurrence list has its own copy and select-all).
void MenuBar1::updateEditItems()
{
    // The isValid test matters because Undo is 0: an item without the property would also convert
    // to 0, and Preferences would be switched on and off as if it were Undo.
    if (QMenu *m = menu(QStringLiteral("EditMenu")))
        for (QAction *a : m->actions())
            if (a->property("editOp").isValid())
                a->setEnabled(editFocused(Edit(a->property("editOp").toInt()), false));
}
