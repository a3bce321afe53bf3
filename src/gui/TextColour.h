#pragma once
// A control's own text colour, through its palette so that style sheets stay
// out of the way of the system palette; whether the system shows its dark
// appearance, which picks the colours a window sets as it opens; and the one
// rule that keeps a fixed colour readable in either appearance.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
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
/// The least contrast a picture on a control keeps, to be made out.
inline constexpr double kControlContrast = 3.0;

/// The backgrounds a style may draw behind a control's text of that role: the
/// palette's window colour (a button's: its button colour), and that colour as
/// a panel, a tab page or a button face shows it: up to a quarter lighter in
/// the dark appearance (Fusion's tab pages are), a little darker in the light
/// one.
struct Backgrounds {
    QColor palette, drawn;
};

inline Backgrounds drawnBackgrounds(const QWidget *w, QPalette::ColorRole role = QPalette::WindowText)
{
    const QColor background = QApplication::palette(w).color(role == QPalette::ButtonText ? QPalette::Button : QPalette::Window);
    return {background, darkAppearance() ? background.lighter(125) : background.darker(105)};
}

/// The contrast colour keeps on the least contrasting of the backgrounds.
inline double leastContrast(const QColor &colour, const Backgrounds &on)
{
    return std::min(contrastRatio(colour, on.palette), contrastRatio(colour, on.drawn));
}

/// colour where it stands least:1 on the backgrounds; otherwise the nearest
/// colour of its hue and saturation that does, lighter on a dark background,
/// darker on a light one (at most white or black).
inline QColor readableColour(const QColor &colour, const Backgrounds &on, double least)
{
    if (leastContrast(colour, on) >= least)
        return colour;
    const bool lighten = contrastRatio(Qt::white, on.palette) > contrastRatio(Qt::black, on.palette);
    const QColor hsl = colour.toHsl();
    QColor shown = hsl;
    for (int l = hsl.lightness(); leastContrast(shown, on) < least; l += lighten ? 4 : -4) {
        if (l < 0 || l > 255) {
            shown.setHsl(hsl.hslHue(), hsl.hslSaturation(), lighten ? 255 : 0, hsl.alpha());
            break;
        }
        shown.setHsl(hsl.hslHue(), hsl.hslSaturation(), l, hsl.alpha());
    }
    return shown.toRgb();
}

/// The colour w shows for a fixed text colour of its role: WindowText for a
/// label, ButtonText for a button's caption. A colour chosen for one
/// appearance may all but vanish in the other, or stand too faint in its own:
/// where it stands less than 4.5:1 against the background, a grey or black
/// takes the palette's own text colour of that role, and a colour keeps its
/// hue and is lightened (on a dark background) or darkened (on a light one)
/// until it stands 4.5:1.
inline QColor readableTextColour(const QWidget *w, const QColor &colour, QPalette::ColorRole role = QPalette::WindowText)
{
    const Backgrounds on = drawnBackgrounds(w, role);
    if (leastContrast(colour, on) >= kReadableContrast)
        return colour;
    if (colour.toHsl().hslSaturation() == 0)
        return QApplication::palette(w).color(role);
    return readableColour(colour, on, kReadableContrast);
}

/// Gives w the fixed text colour of its role, kept readable as above.
inline void setTextColour(QWidget *w, const QColor &colour, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(role, readableTextColour(w, colour, role));
    w->setPalette(p);
}

/// A picture drawn in one dark colour (a control's symbol) as it stands on
/// background: every pixel kept readable as a control must be (3:1), its
/// transparency kept, so that the symbol can be made out in either appearance.
inline QPixmap readablePicture(const QPixmap &picture, const Backgrounds &background)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0)
                image.setPixelColor(x, y, readableColour(c, background, kControlContrast));
        }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}
