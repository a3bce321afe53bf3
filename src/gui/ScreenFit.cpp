#include "gui/ScreenFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace screenfit {

namespace {

const char *const kScrollName = "windowScroll";
const char *const kControlsName = "windowControls";

// A control of the layout: named by the window, not a part of a Qt widget.
bool isControl(const QWidget *w)
{
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !w->isWindow();
}

QString plain(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Width and height a control needs for its text, or an empty size where it
// has none; the room its frame or box takes is kept from its present size.
QSizeF growthOf(const QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    const qreal width = std::max(1, w->width()), height = std::max(1, w->height());
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        if (l->wordWrap())
            return {1.0, l->heightForWidth(l->width()) / height};
        const QSize need = l->sizeHint();
        return {need.width() / width, need.height() / height};
    }
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        if (static_cast<const QAbstractButton *>(w)->text().isEmpty())
            return {};
        return {w->sizeHint().width() / width, fm.height() / height};
    }
    if (auto *b = qobject_cast<const QPushButton *>(w)) {
        if (b->text().isEmpty())
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        if (b->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        const QRect roomLeft = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const int frame = b->width() - roomLeft.width();
        return {(fm.horizontalAdvance(plain(b->text())) + frame) / width, (fm.height() + 2) / height};
    }
    if (auto *c = qobject_cast<const QComboBox *>(w)) {
        int text = 0;
        for (int i = 0; i < c->count(); ++i)
            text = std::max(text, fm.horizontalAdvance(c->itemText(i)));
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return {(text + c->width() - field.width()) / width, fm.height() / height};
    }
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return {(fm.horizontalAdvance(plain(g->title())) + 2 * fm.height()) / width, 1.0};
    if (auto *t = qobject_cast<const QTabWidget *>(w)) {
        // Every tab whole, without scroll arrows.
        return {(t->tabBar()->sizeHint().width() + 4) / width, 1.0};
    }
    return {};
}

} // namespace

QMargins frameAllowance(const QWidget *window)
{
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    if (window->isVisible() && frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    // Before the window manager has framed it: a title bar of the font's
    // height with some margin, borders, and a grip along the bottom edge.
    const int border = 6;
    const int title = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight), window->fontMetrics().height() + 16);
    return {border, title + border, border, 2 * border};
}

QSize room(const QWidget *window)
{
    QScreen *s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return {32000, 32000};
    const QMargins frame = frameAllowance(window);
    return s->availableGeometry().size().shrunkBy(frame);
}

void keepOnScreen(QWidget *window)
{
    QScreen *s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QMargins frame = frameAllowance(window);
    const QRect outer = window->geometry().marginsAdded(frame);
    QPoint topLeft = outer.topLeft();
    topLeft.setX(std::clamp(topLeft.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width())));
    topLeft.setY(std::clamp(topLeft.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height())));
    // Before the window manager has placed it, the place is given in any case:
    // a manager places a window that names no place of its own where it finds
    // room, which may be partly off a small screen.
    if (topLeft != outer.topLeft() || window->frameGeometry() == window->geometry())
        window->move(window->pos() + (topLeft - outer.topLeft()));
}

QWidget *controlsOf(QWidget *window)
{
    auto *area = window->findChild<QScrollArea *>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly);
    return area && area->widget() ? area->widget() : window;
}

QWidget *scrollWhenLarger(QDialog *dialog)
{
    // A fixed size is the one asked for even before the window system has
    // applied it.
    const QSize full = dialog->minimumSize() == dialog->maximumSize() ? dialog->minimumSize() : dialog->size();
    const QSize fits = full.boundedTo(room(dialog));
    if (fits == full || controlsOf(dialog) != dialog)
        return controlsOf(dialog);
    // The order Tab goes in, to be set again after the move.
    QList<QWidget *> chain;
    for (QWidget *w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (w->parentWidget() && w->focusPolicy() & Qt::TabFocus)
            chain << w;
    auto *controls = new QWidget;
    controls->setObjectName(QLatin1String(kControlsName));
    controls->setFixedSize(full);
    for (QWidget *c : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow())
            continue;
        const QRect at = c->geometry();
        const bool hidden = c->testAttribute(Qt::WA_WState_ExplicitShowHide) && c->isHidden();
        c->setParent(controls);
        c->setGeometry(at);
        c->setVisible(!hidden);
    }
    auto *area = new QScrollArea(dialog);
    area->setObjectName(QLatin1String(kScrollName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setWidget(controls);
    dialog->setFixedSize(fits);
    area->setGeometry(0, 0, fits.width(), fits.height());
    area->show();
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    return controls;
}

void fitDialog(QDialog *dialog)
{
    scrollWhenLarger(dialog);
    keepOnScreen(dialog);
}

namespace {

// The controls under root that the layout places: not the parts of a pop-up,
// not a text that scrolls in an area of its own, not a page that its tab
// panel places.
QList<QWidget *> placedControls(const QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!isControl(w) || qobject_cast<const QStackedWidget *>(w->parentWidget()))
            continue;
        bool nested = false;
        for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractScrollArea *>(p))
                nested = true;
        if (!nested)
            out << w;
    }
    return out;
}

bool explicitlyHidden(const QWidget *w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

QSizeF textGrowthOf(const QWidget *control)
{
    const QSizeF need = growthOf(control);
    return need.isEmpty() ? QSizeF(1.0, 1.0) : QSizeF(std::max(1.0, need.width()), std::max(1.0, need.height()));
}

QSizeF textGrowth(const QWidget *root)
{
    // Across first; a wrapped text then needs the height it takes at the
    // width it will have.
    qreal x = 1.0, y = 1.0;
    QList<const QLabel *> wrapped;
    for (const QWidget *w : placedControls(root)) {
        if (explicitlyHidden(w))
            continue;
        if (auto *l = qobject_cast<const QLabel *>(w); l && l->wordWrap()) {
            wrapped << l;
            continue;
        }
        const QSizeF need = growthOf(w);
        x = std::max(x, need.width());
        y = std::max(y, need.height());
    }
    for (const QLabel *l : wrapped)
        if (!l->text().isEmpty() && l->pixmap().isNull())
            y = std::max(y, l->heightForWidth(int(std::floor(l->width() * x))) / qreal(std::max(1, l->height())));
    return {x, y};
}

void growAll(QWidget *root, const QSizeF &growth)
{
    if (growth == QSizeF(1.0, 1.0))
        return;
    for (QWidget *c : placedControls(root))
        c->setGeometry(grown(c->geometry(), growth));
}

QRect grown(const QRect &r, const QSizeF &growth)
{
    if (growth == QSizeF(1.0, 1.0))
        return r;
    const int left = int(std::floor(r.left() * growth.width())), top = int(std::floor(r.top() * growth.height()));
    const int right = int(std::ceil((r.left() + r.width()) * growth.width()));
    const int bottom = int(std::ceil((r.top() + r.height()) * growth.height()));
    return QRect(left, top, right - left, bottom - top);
}

void growChildren(QWidget *parent, const QSizeF &growth)
{
    if (growth == QSizeF(1.0, 1.0))
        return;
    for (QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (isControl(c))
            c->setGeometry(grown(c->geometry(), growth));
}

void growWithTexts(QDialog *dialog, const QSize &base)
{
    const QSizeF growth = textGrowth(dialog);
    if (growth == QSizeF(1.0, 1.0))
        return;
    growAll(dialog, growth);
    dialog->setFixedSize(grown(QRect(QPoint(0, 0), base), growth).size());
}

void growGroupWithTexts(QWidget *group, const QSize &base)
{
    const QSizeF growth = textGrowth(group);
    if (growth == QSizeF(1.0, 1.0))
        return;
    growChildren(group, growth);
    group->resize(grown(QRect(QPoint(0, 0), base), growth).size());
}

} // namespace screenfit
