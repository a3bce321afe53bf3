#pragma once
// What a user would notice about a window, checked over its controls instead of
// against a copy of their rectangles: every control shown lies inside its parent
// and the window, no two neighbours cover each other, no caption is cut off, and
// the Tab key visits the controls in a given order.
//
// A control is a widget of the window with an object name of its own; Qt's
// helpers inside composite widgets ("qt_..." or unnamed) are part of their
// owner. Each check fails the running test through QTest at the first fault it
// meets, naming the controls and what they need.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

namespace windowchecks {

// The control of that object name under parent; a missing one ends the test
// run, naming it.
template <typename T> T *ctl(QWidget *parent, const char *name)
{
    T *c = parent->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The texts a pop-up offers, in order.
inline QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

inline bool isControl(const QWidget *w, const QWidget *window)
{
    const QString name = w->objectName();
    // A tab bar names its scroll arrows; they are its own.
    return w != window && w->window() == window && !name.isEmpty() && !name.startsWith(QLatin1String("qt_"))
        && !qobject_cast<const QTabBar *>(w->parentWidget());
}

// The control a widget belongs to: itself, or the named owner of a Qt helper
// (a tab widget's tab bar, a combo box's line edit); empty for the window.
inline QString controlName(const QWidget *w)
{
    const QWidget *window = w->window();
    for (; w && w != window; w = w->parentWidget())
        if (isControl(w, window))
            return w->objectName();
    return {};
}

// Content that scrolls inside an area is meant to be larger than what shows.
inline bool scrolls(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    const auto *area = parent ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

inline QList<QWidget *> shownControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (isControl(w, window) && w->isVisibleTo(window) && !scrolls(w))
            out << w;
    return out;
}

inline QString describe(const QWidget *w)
{
    const QRect r = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every control shown lies wholly inside its parent and inside the window, so
// that nothing of it is cut off at an edge.
inline void checkInsideParents(QWidget *window)
{
    for (QWidget *w : shownControls(window)) {
        const QWidget *parent = w->parentWidget();
        QVERIFY2(parent->rect().contains(w->geometry()),
                 qPrintable(describe(w) + QStringLiteral(" reaches beyond its parent %1 (%2x%3)")
                                .arg(parent == window ? QStringLiteral("the window") : controlName(parent))
                                .arg(parent->width()).arg(parent->height())));
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        QVERIFY2(window->rect().contains(inWindow),
                 qPrintable(describe(w) + QStringLiteral(" reaches beyond the window (%1x%2)")
                                .arg(window->width()).arg(window->height())));
    }
}

using Pairs = QList<QPair<QString, QString>>;

// No two controls shown on the same parent cover each other, but for the pairs
// that the window stacks on purpose ("*" for any control: one that others lie on).
inline void checkNoOverlaps(QWidget *window, const Pairs &stacked = {})
{
    const QList<QWidget *> controls = shownControls(window);
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            if (a->parentWidget() != b->parentWidget() || !a->geometry().intersects(b->geometry()))
                continue;
            const QString an = a->objectName(), bn = b->objectName();
            if (stacked.contains({an, bn}) || stacked.contains({bn, an}) || stacked.contains({an, QStringLiteral("*")})
                || stacked.contains({bn, QStringLiteral("*")}))
                continue;
            QVERIFY2(false, qPrintable(describe(a) + QStringLiteral(" overlaps ") + describe(b)));
        }
}

inline QString plainCaption(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    out.remove(u'&');
    out.replace(u'\x01', u'&');
    return out;
}

// The room a push button leaves its caption, in the style in use.
inline QRect captionRoom(const QPushButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
}

// The room a pop-up menu leaves the row it shows, beside its arrow.
inline QRect captionRoom(const QComboBox *c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.currentText = c->currentText();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
}

// No caption is cut off: a label's text, a check box's or a button's caption,
// a pop-up menu's shown row, a group's title and a tab's caption fit their
// control in the font it uses.
inline void checkTextsFit(QWidget *window)
{
    for (QWidget *w : shownControls(window)) {
        const QFontMetrics fm = w->fontMetrics();
        const QString name = describe(w);
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) {
            if (l->wordWrap()) {
                QVERIFY2(l->heightForWidth(l->width()) <= l->height(),
                         qPrintable(name + QStringLiteral(": the wrapped text needs %1 pixels of height")
                                        .arg(l->heightForWidth(l->width()))));
            } else {
                const QSize need = l->sizeHint();
                QVERIFY2(need.width() <= l->width() && need.height() <= l->height(),
                         qPrintable(name + QStringLiteral(": the text needs %1x%2").arg(need.width()).arg(need.height())));
            }
        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
            const QString text = plainCaption(b->text());
            if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
                // Across: the box or circle, the gap and the caption, as the
                // style lays them out. Down: the caption's line (the style's
                // hint adds a margin that a 20-pixel row does not need).
                const int need = b->sizeHint().width();
                QVERIFY2(need <= b->width(),
                         qPrintable(name + QStringLiteral(": box and caption need %1 pixels").arg(need)));
                QVERIFY2(fm.height() <= b->height(),
                         qPrintable(name + QStringLiteral(": the caption is %1 pixels high").arg(fm.height())));
            } else {
                // A push button's size hint has a minimum width of the style's
                // own; what counts is the room inside its bevel.
                const QRect room = qobject_cast<QPushButton *>(b) ? captionRoom(static_cast<QPushButton *>(b)) : b->rect();
                const int width = fm.horizontalAdvance(text);
                QVERIFY2(width <= room.width(),
                         qPrintable(name + QStringLiteral(": the caption needs %1 pixels, the button leaves %2")
                                        .arg(width).arg(room.width())));
                QVERIFY2(fm.height() <= b->height(),
                         qPrintable(name + QStringLiteral(": the caption is %1 pixels high").arg(fm.height())));
            }
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->currentText().isEmpty()) {
            const int width = fm.horizontalAdvance(c->currentText());
            QVERIFY2(width <= captionRoom(c).width(),
                     qPrintable(name + QStringLiteral(": the row \"%1\" needs %2 pixels, the pop-up leaves %3")
                                    .arg(c->currentText()).arg(width).arg(captionRoom(c).width())));
        } else if (auto *g = qobject_cast<QGroupBox *>(w); g && !g->title().isEmpty()) {
            const int width = fm.horizontalAdvance(plainCaption(g->title()));
            QVERIFY2(width < g->width(), qPrintable(name + QStringLiteral(": the title needs %1 pixels").arg(width)));
        } else if (auto *t = qobject_cast<QTabWidget *>(w)) {
            const QTabBar *bar = t->tabBar();
            for (int i = 0; i < t->count(); ++i) {
                const QString caption = plainCaption(t->tabText(i));
                const QRect tab = bar->tabRect(i);
                QVERIFY2(bar->rect().contains(tab) && bar->fontMetrics().horizontalAdvance(caption) <= tab.width(),
                         qPrintable(name + QStringLiteral(": the tab \"%1\" does not show whole").arg(caption)));
            }
        }
    }
}

// All three over the window as it stands (the current tab of a tab panel).
inline void checkControls(QWidget *window, const Pairs &stacked = {})
{
    QVERIFY2(!shownControls(window).isEmpty(), "no control shown to check");
    checkInsideParents(window);
    checkNoOverlaps(window, stacked);
    checkTextsFit(window);
}

// The same over every page of a tab panel in turn; the panel is left on the
// page it showed.
inline void checkEveryTab(QWidget *window, QTabWidget *tabs, const Pairs &stacked = {})
{
    const int shown = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        checkControls(window, stacked);
    }
    tabs->setCurrentIndex(shown);
}

// Rows of a form, top to bottom: each caption stands level with its control
// (their tops or their middles at most 3 pixels apart) and to its left, and
// each row below the one before.
inline void checkRows(const QList<QPair<QWidget *, QWidget *>> &rows)
{
    QRect above;
    for (const auto &[caption, control] : rows) {
        const QWidget *window = caption->window();
        const QRect c(caption->mapTo(window, QPoint(0, 0)), caption->size());
        const QRect f(control->mapTo(window, QPoint(0, 0)), control->size());
        const QString name = caption->objectName() + QStringLiteral(" / ") + control->objectName();
        QVERIFY2((qAbs(c.top() - f.top()) <= 3 || qAbs(c.center().y() - f.center().y()) <= 3) && c.right() < f.left(),
                 qPrintable(name + QStringLiteral(" do not stand side by side")));
        QVERIFY2(above.isNull() || f.top() > above.bottom(),
                 qPrintable(name + QStringLiteral(" are not below the row before")));
        above = f;
    }
}

// The controls that the Tab key visits, from start once round the window (the
// named owner of a focused helper stands for it), ending early at a control
// that keeps the Tab key for itself. The window must be shown.
inline QStringList tabWalk(QWidget *start, int limit = 200)
{
    QWidget *window = start->window();
    start->setFocus(Qt::TabFocusReason);
    QStringList seen;
    QWidget *w = window->focusWidget();
    while (w && seen.size() < limit) {
        if (!seen.isEmpty() && controlName(w) == seen.first())
            break;
        seen << controlName(w);
        QTest::keyClick(w, Qt::Key_Tab);
        QWidget *next = window->focusWidget();
        if (next == w)
            break; // the control keeps Tab for itself
        w = next;
    }
    return seen;
}

// A text the user compares character by character (a host key's fingerprint)
// shows in an even-width font: every character of it takes the same width in
// the font it is drawn in. Asked of the drawn widths, not of the font's
// name or of what the font says of itself, which differ between machines.
inline void checkEvenWidth(const QFont &font, const QString &text)
{
    const QFontMetricsF fm(font);
    const qreal first = fm.horizontalAdvance(text.at(0));
    for (QChar c : text)
        QVERIFY2(qFuzzyCompare(fm.horizontalAdvance(c), first),
                 qPrintable(QStringLiteral("'%1' takes %2 px, '%3' %4 px in %5")
                                .arg(c).arg(fm.horizontalAdvance(c)).arg(text.at(0)).arg(first)
                                .arg(QFontInfo(font).family())));
}

} // namespace windowchecks
