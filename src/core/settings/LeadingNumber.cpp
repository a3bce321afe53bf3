/*
 * Scans the number at the start of a text and turns it into a double or a 64-bit integer. One
 * scanner decides, from the form it is given, how far the number reaches. Both value functions
 * call it first and convert only the slice it returns, so neither has to deal with blanks or
 * trailing text.
 */
#include "core/settings/LeadingNumber.h"

#include <limits>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isBlank(QChar c, NumberForm::Blanks blanks)
{
    switch (blanks) {
    case NumberForm::Blanks::SpaceAndTab: return c == u' ' || c == u'\t';
    case NumberForm::Blanks::AsciiWhiteSpace: return c == u' ' || (c >= u'\t' && c <= u'\r');
    case NumberForm::Blanks::AnyWhiteSpace: return c.isSpace();
    }
    return false;
}

qsizetype digitsFrom(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

} // namespace

QStringView leadingNumber(QStringView text, NumberForm form)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start], form.blanks))
        ++start;
    qsizetype i = start;
    if (form.sign && i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype whole = i;
    i = digitsFrom(text, i);
    bool digits = i > whole;
    // A point counts only with a digit on at least one side: "5." ends after the point and ".5" is
    // taken whole, while "-." leaves digits false and gives the empty result below.
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fraction = digitsFrom(text, i + 1);
        digits = digits || fraction > i + 1;
        if (digits)
            i = fraction;
    }
    if (!digits)
        return {};
    if (form.exponent && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        const qsizetype end = digitsFrom(text, e);
        // For "5e+" end equals e, so i stays at 1 and the number is just "5".
        if (end > e)
            i = end;
    }
    // The result views the caller's characters, so the text must outlive it.
    return text.sliced(start, i - start);
}

double leadingValue(QStringView text, NumberForm form)
{
    const QStringView number = leadingNumber(text, form);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0;
}

qint64 integerValue(QStringView text)
{
    // Blanks and tabs before it, a sign, no exponent: the settings' own form.
    const QStringView number = leadingNumber(text, NumberForm{});
    qsizetype i = 0;
    const bool negative = !number.isEmpty() && number[0] == u'-';
    if (!number.isEmpty() && (number[0] == u'-' || number[0] == u'+'))
        ++i;
    // Digits before any point, added up as an integer (a double would round
    // above 2^53); a number that does not fit is held at the nearest end.
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1; // |min|
    quint64 value = 0;
    bool clamped = false;
    for (; i < number.size() && number[i] != u'.'; ++i) {
        const unsigned digit = number[i].unicode() - '0';
        // Testing before multiplying keeps value at or below limit, so it cannot wrap. After
        // 922337203685477580 a digit 8 gives exactly limit, while a 9 sets clamped.
        if (!clamped && value > (limit - digit) / 10)
            clamped = true;
        if (!clamped)
            value = value * 10 + digit;
    }
    // A value equal to limit is 2^63, which no positive qint64 holds, so the end is returned
    // without a cast.
    if (negative)
        return clamped || value >= limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return clamped || value >= limit ? std::numeric_limits<qint64>::max() : qint64(value);
}
