#pragma once
// How a content line divides: its name up to the first ";" or ":", its
// parameters, whose quoted values may hold ":" and ";", and its value after the
// first ":" outside quotes. A line without that ":" is no property line. The
// event reader and the zone reader both split their lines here.

#include "core/ics/ByteScan.h"

#include <QByteArrayView>

namespace propertyline {

/// The place of the ":" that opens the value, searched from nameEnd (the first
/// ";" or ":" of the line, see bytescan::nameEnd); n when the line has none.
inline qsizetype valueColon(const char *d, qsizetype nameEnd, qsizetype n)
{
    using bytescan::findEither;
    qsizetype i = nameEnd;
    if (i == n || d[i] == ':')
        return i;
    i = findEither(d, i, n, ':', '"');
    if (i == n || d[i] == ':')
        return i;
    // A quote before the first ":": that ":" may be inside quotes. From quote
    // to quote in one step each.
    while (true) {
        const qsizetype quote = findEither(d, i, n, '"', '"');
        const qsizetype colon = findEither(d, i, quote, ':', ':');
        if (colon < quote)
            return colon;
        if (quote == n)
            return n;
        const qsizetype close = findEither(d, quote + 1, n, '"', '"');
        if (close == n)
            return n; // a quote left open takes the rest of the line
        i = close + 1;
    }
}

struct Parts {
    QByteArrayView name;
    QByteArrayView params; // from the first ";" up to the value's ":", or empty
    QByteArrayView value;  // after that ":"
};

/// Divides a property line; false when it has no value.
inline bool split(QByteArrayView line, Parts &out)
{
    const char *d = line.data();
    const qsizetype n = line.size();
    const qsizetype nameEnd = bytescan::nameEnd(d, n);
    const qsizetype colon = valueColon(d, nameEnd, n);
    if (colon == n)
        return false;
    out.name = line.first(nameEnd);
    out.params = line.sliced(nameEnd, colon - nameEnd);
    out.value = line.sliced(colon + 1);
    return true;
}

} // namespace propertyline
