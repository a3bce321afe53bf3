#pragma once
// The program's menu bar: File, Edit and Help. One object at a time: the main
// window takes it with setMenuBar(MenuBar1::instance()); should that window be
// gone, the next request makes a new bar. The items "FileOpen", "FileClose",
// "HelpAboutDatelens" and "Preferences" run the handlers App has bound to their
// names; Quit closes every window; the other Edit items edit the focused text
// control.

#include "gui/SingleWindow.h"

#include <QMenuBar>

class QMenu;

class MenuBar1 : public QMenuBar, public SingleWindow<MenuBar1> {
    Q_OBJECT
public:
    /// A menu ("FileMenu", "EditMenu", "HelpMenu") by its item name.
    QMenu *menu(const QString &name) const;
    /// A menu item or separator by its item name, or nullptr.
    QAction *item(const QString &name) const;

private:
    friend class SingleWindow<MenuBar1>;
    MenuBar1();
    void FileMenu();
    void EditMenu();
    void HelpMenu();
    QMenu *addNamedMenu(const QString &name, const QString &caption);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                     const QKeySequence &shortcut = {});
    void addSeparator(QMenu *menu, const QString &name);
    void runBound(const QString &name);
    void updateEditItems();
};
