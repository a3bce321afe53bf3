#pragma once
// Windows laid out at fixed places for the usual desktop font and a screen of
// the usual size, kept usable on other desks: a larger desktop font widens and
// heightens the controls as much as their texts need, and a window never
// grows beyond the screen it opens on (a scaled laptop screen offers little
// room): where its controls need more, they scroll inside it.

#include <QMargins>
#include <QSize>
#include <QSizeF>

class QDialog;
class QRect;
class QWidget;

namespace screenfit {

/// What a window manager adds around a window (title bar, borders): the real
/// figure once the window is shown in its frame, an allowance before.
QMargins frameAllowance(const QWidget *window);

/// The largest size a window's own area may take on the screen it opens on.
QSize room(const QWidget *window);

/// Moves a window so that its frame lies on its screen's available area.
void keepOnScreen(QWidget *window);

/// A dialog of fixed size larger than room() keeps room()'s size, its controls
/// moved into an area that scrolls (the Tab key shows the control it reaches);
/// the Tab order stays. Returns the widget that holds the controls: the
/// dialog itself when they fit.
QWidget *scrollWhenLarger(QDialog *dialog);

/// A dialog as it shows: scrolling where it is larger than its screen
/// allows, its frame on the screen.
void fitDialog(QDialog *dialog);

/// The widget that holds a window's controls (see scrollWhenLarger()).
QWidget *controlsOf(QWidget *window);

/// How much wider and taller the controls under root must be for every text
/// to show whole in its own font: 1 where they are large enough.
QSizeF textGrowth(const QWidget *root);

/// The same for one control alone.
QSizeF textGrowthOf(const QWidget *control);

/// Every control the layout places under root grown by growth (place and
/// size, in its parent).
void growAll(QWidget *root, const QSizeF &growth);

/// r grown by growth about the origin of its parent.
QRect grown(const QRect &r, const QSizeF &growth);

/// Every control directly under parent grown by growth (place and size).
void growChildren(QWidget *parent, const QSizeF &growth);

/// A larger desktop font: every control the layout places under dialog grown
/// as much as their texts need, and the dialog's fixed size with them from
/// base, its size under the usual font.
void growWithTexts(QDialog *dialog, const QSize &base);

/// The same for a group of controls directly under group, which is resized
/// from base.
void growGroupWithTexts(QWidget *group, const QSize &base);

} // namespace screenfit
