#pragma once
// The number a text begins with, as the settings, the port fields and the
// version reply read it. They differ only in what may stand around the digits,
// so one scanner serves them all.

#include <QStringView>

/// What a reader accepts around the digits of a leading number.
struct NumberForm {
    /// Which characters before the number are passed over.
    enum class Blanks { SpaceAndTab, AsciiWhiteSpace, AnyWhiteSpace };
    Blanks blanks = Blanks::SpaceAndTab;
    /// A "+" or "-" may come first.
    bool sign = true;
    /// An exponent ("e" or "E", an optional sign and digits) may follow.
    bool exponent = false;
};

/// The leading number of `text`, without the blanks before it: a sign when the
/// form allows one, ASCII digits with at most one decimal point ("5", "5.",
/// ".5", but not a lone "."), and an exponent when the form allows one. Empty
/// when the text begins with no number.
QStringView leadingNumber(QStringView text, NumberForm form);

/// The value of the leading number; 0 when the text begins with none or its
/// value is beyond a double.
double leadingValue(QStringView text, NumberForm form);

/// The whole numbers of the settings (a flag, a pop-up row, a sort column): the
/// leading number in the settings' form (blanks and tabs before it, a sign, no
/// exponent), its fraction cut toward zero; 0 when the text begins with none. A
/// number beyond 64 bits is held at the nearest end.
qint64 integerValue(QStringView text);
