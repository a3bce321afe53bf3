#pragma once
// A control's own text colour, through its palette so that style sheets stay
// out of the way of the system palette; whether the system shows its dark
// appearance, which picks the colours a window sets as it opens; and the one
// rule that keeps a fixed colour readable there.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

/// The system's palette in force is a dark one: its window background is
/// darker than its text. Asked of the application's palette, not a window's
/// own, so that a colour a window has set on itself does not count.
inline bool darkAppearance()
{
    const QPalette p = QApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

/// How much lighter the lighter colour is than the other, from 1 (alike) to 21
/// (black and white), as the web's accessibility guidelines measure it.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The least contrast a text a user must read keeps against its background.
inline constexpr double kReadableContrast = 4.5;

/// The colour w shows for a fixed text colour of its role: WindowText for a
/// label, ButtonText for a button's caption. In the light appearance the colour
/// stands as given. A dark desktop paints the background dark as well, and a
/// colour chosen for a light one may then all but vanish: where it stands less
/// than 4.5:1 against the background, a grey or black takes the palette's own
/// text colour of that role, and a colour keeps its hue and is lightened until
/// it stands 4.5:1. The background is the palette's window colour (a button's:
/// its button colour) as a style draws a panel, a tab page or a button face:
/// up to a quarter lighter than the palette says (Fusion's tab pages are).
inline QColor readableTextColour(const QWidget *w, const QColor &colour, QPalette::ColorRole role = QPalette::WindowText)
{
    if (!darkAppearance())
        return colour;
    const QPalette system = QApplication::palette(w);
    const QColor background =
        system.color(role == QPalette::ButtonText ? QPalette::Button : QPalette::Window).lighter(125);
    if (contrastRatio(colour, background) >= kReadableContrast)
        return colour;
    const QColor hsl = colour.toHsl();
    if (hsl.hslSaturation() == 0)
        return system.color(role);
    QColor lighter = hsl;
    for (int l = hsl.lightness(); l <= 255 && contrastRatio(lighter, background) < kReadableContrast; l += 4)
        lighter.setHsl(hsl.hslHue(), hsl.hslSaturation(), std::min(l, 255));
    return lighter.toRgb();
}

/// Gives w the fixed text colour of its role, kept readable as above.
inline void setTextColour(QWidget *w, const QColor &colour, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(role, readableTextColour(w, colour, role));
    w->setPalette(p);
}
