// Reading a calendar file: bytes from disk in pieces, unfolded, checked for UTF-8
// and parsed line by line; unfoldCalendarBytes() does the unfolding on a whole text.
#include "import/IcsImport.h"
#include "import/IcsParser.h"
#include "import/Utf8.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static inline bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

void unfoldCalendarBytes(QByteArray &text)
{
    char *d = text.data(); // detaches once; the text only ever gets shorter
    const qsizetype n = text.size();
    qsizetype r = 0, w = 0;
    if (n >= 3 && uchar(d[0]) == 0xEF && uchar(d[1]) == 0xBB && uchar(d[2]) == 0xBF)
        r = 3;
    bool haveLine = false;
    while (r < n) {
        // The line [r, e); its end is CR LF, LF or CR.
        const char *lf = static_cast<const char *>(std::memchr(d + r, '\n', size_t(n - r)));
        qsizetype e = lf ? lf - d : n;
        qsizetype next = lf ? e + 1 : n;
        const char *cr = static_cast<const char *>(std::memchr(d + r, '\r', size_t(e - r)));
        if (cr) {
            // A CR ends the line; CR LF counts as one line end.
            e = cr - d;
            next = (e + 1 < n && d[e + 1] == '\n') ? e + 2 : e + 1;
        }
        if (e > r && (d[r] == ' ' || d[r] == '\t')) {
            // A continuation: one blank or tab removed, the rest joined to the
            // line before, byte for byte.
            const qsizetype len = e - r - 1;
            if (!haveLine) {
                // Nothing to continue: a line of its own, unless it is blank.
                bool blank = true;
                for (qsizetype i = r + 1; i < e && blank; ++i)
                    blank = isBlankByte(d[i]);
                if (blank) {
                    r = next;
                    continue;
                }
                haveLine = true;
            }
            std::memmove(d + w, d + r + 1, size_t(len));
            w += len;
        } else {
            bool blank = true;
            for (qsizetype i = r; i < e && blank; ++i)
                blank = isBlankByte(d[i]);
            if (!blank) {
                if (haveLine)
                    d[w++] = '\n';
                std::memmove(d + w, d + r, size_t(e - r));
                w += e - r;
                haveLine = true;
            }
        }
        r = next;
    }
    text.truncate(w);
}

bool isValidUtf8(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = s + size;
    while (s < end) {
        // Runs of ASCII sixteen bytes at a time, then straight to the first
        // byte of 0x80 or more.
#if defined(__SSE2__)
        bool found = false;
        while (end - s >= 16) {
            const unsigned high = unsigned(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))));
            if (high) {
                s += __builtin_ctz(high);
                found = true;
                break;
            }
            s += 16;
        }
        if (!found)
#endif
            while (s < end && *s < 0x80)
                ++s;
        if (s == end)
            break;
        const unsigned char c = *s;
        if (c >= 0xC2 && c <= 0xDF) {
            // The most frequent case in European text.
            if (end - s < 2 || (s[1] & 0xC0) != 0x80)
                return false;
            s += 2;
            continue;
        }
        char32_t cp;
        const int len = utf8Sequence(s, end, cp);
        if (len == 0)
            return false;
        s += len;
    }
    return true;
}

namespace {

// The first CR or LF in [p, end), or end; high tells whether a byte of 0x80 or
// more comes before it (only such lines need the UTF-8 check).
const char *physicalLineEnd(const char *p, const char *end, bool &high)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned ends = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        const unsigned hi = unsigned(_mm_movemask_epi8(v));
        if (ends) {
            const unsigned i = unsigned(__builtin_ctz(ends));
            high |= (hi & ((1u << i) - 1)) != 0;
            return p + i;
        }
        high |= hi != 0;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r')
            return p;
        high |= (uchar(c) & 0x80) != 0;
    }
    return end;
}

// Unfolds physical lines into the lines of unfoldCalendarBytes() and hands each
// to the parser after the UTF-8 check. A line stays where it was read until a
// continuation joins it or the buffer under it is refilled; then it is copied.
class Unfolder {
public:
    // False when a line is not well-formed UTF-8. Inline in the reading loop:
    // called once per physical line, the call itself was a good part of its cost.
    Q_ALWAYS_INLINE bool physical(const char *p, qsizetype len, bool high)
    {
        if (len > 0 && (p[0] == ' ' || p[0] == '\t')) {
            if (!m_any) {
                // Nothing to continue: a line of its own, unless it is blank.
                bool blank = true;
                for (qsizetype i = 1; i < len && blank; ++i)
                    blank = isBlankByte(p[i]);
                if (blank)
                    return true;
                start(p + 1, len - 1, high);
                return true;
            }
            own();
            m_joined.append(p + 1, size_t(len - 1));
            m_high |= high;
            return true;
        }
        if (len == 0 || uchar(p[0]) <= ' ') {
            bool blank = true;
            for (qsizetype i = 0; i < len && blank; ++i)
                blank = isBlankByte(p[i]);
            if (blank)
                return true;
        }
        if (!flush())
            return false;
        start(p, len, high);
        return true;
    }
    // The line gathered so far no longer stays where it was read.
    void own()
    {
        if (m_have && !m_owned) {
            m_joined.assign(m_ptr, size_t(m_len)); // keeps its capacity
            m_owned = true;
        }
    }
    bool flush()
    {
        if (!m_have)
            return true;
        const QByteArrayView line = m_owned ? QByteArrayView(m_joined.data(), qsizetype(m_joined.size())) : QByteArrayView(m_ptr, m_len);
        if (m_high && !isValidUtf8(line.data(), line.size()))
            return false;
        m_parser.line(line);
        m_have = false;
        return true;
    }
    std::shared_ptr<ParsedCalendar> take() { return m_parser.take(); }
    void expectBytes(qint64 bytes) { m_parser.expectBytes(bytes); }

private:
    void start(const char *p, qsizetype len, bool high)
    {
        m_ptr = p;
        m_len = len;
        m_high = high;
        m_owned = false;
        m_have = m_any = true;
    }

    CalendarLineParser m_parser;
    std::string m_joined;
    const char *m_ptr = nullptr;
    qsizetype m_len = 0;
    bool m_high = false, m_owned = false, m_have = false, m_any = false;
};

} // namespace

CalendarReadStatus readCalendarStream(QIODevice &in, std::shared_ptr<ParsedCalendar> &out,
                                      qsizetype chunkSize)
{
    std::vector<char> buf(size_t(std::max<qsizetype>(chunkSize, 16)));
    qsizetype have = 0, pos = 0;
    bool eof = false, started = false, skipLf = false;
    Unfolder unfolder;
    const qint64 expected = in.isSequential() ? 0 : in.size() - in.pos();
    if (expected > 0)
        unfolder.expectBytes(expected);
    // Moves what is not consumed to the front and reads more after it.
    auto refill = [&]() -> bool {
        unfolder.own();
        if (pos > 0) {
            std::memmove(buf.data(), buf.data() + pos, size_t(have - pos));
            have -= pos;
            pos = 0;
        }
        if (have == qsizetype(buf.size()))
            buf.resize(buf.size() * 2); // a line longer than the buffer
        const qint64 n = in.read(buf.data() + have, qint64(buf.size()) - have);
        if (n < 0)
            return false;
        if (n == 0)
            eof = true;
        have += qsizetype(n);
        return true;
    };
    while (true) {
        if (!started) {
            // A byte-order mark is skipped at the very start only.
            if (have < 3 && !eof) {
                if (!refill())
                    return CalendarReadStatus::ReadError;
                continue;
            }
            if (have >= 3 && uchar(buf[0]) == 0xEF && uchar(buf[1]) == 0xBB && uchar(buf[2]) == 0xBF)
                pos = 3;
            started = true;
        }
        if (skipLf) {
            // CR LF is one line end.
            if (pos == have && !eof) {
                if (!refill())
                    return CalendarReadStatus::ReadError;
                continue;
            }
            if (pos < have && buf[size_t(pos)] == '\n')
                ++pos;
            skipLf = false;
        }
        const char *p = buf.data() + pos;
        bool high = false;
        const char *e = physicalLineEnd(p, buf.data() + have, high);
        if (e == buf.data() + have) {
            if (!eof) {
                if (!refill())
                    return CalendarReadStatus::ReadError;
                continue;
            }
            if (e > p && !unfolder.physical(p, e - p, high))
                return CalendarReadStatus::NotUtf8;
            break;
        }
        if (!unfolder.physical(p, e - p, high))
            return CalendarReadStatus::NotUtf8;
        skipLf = *e == '\r';
        pos = (e - buf.data()) + 1;
    }
    if (!unfolder.flush())
        return CalendarReadStatus::NotUtf8;
    out = unfolder.take();
    return CalendarReadStatus::Ok;
}

bool readCalendarFile(const QString &path, LineCache &cache, QString *error)
{
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    // Unbuffered: the reader has its own buffer.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("The calendar file \"%1\" could not be opened: %2")
                         .arg(name, f.errorString());
        return false;
    }
    // Read in pieces to the end; the size the file reports may be wrong (pipes,
    // files that grow).
    std::shared_ptr<ParsedCalendar> parsed;
    switch (readCalendarStream(f, parsed)) {
    case CalendarReadStatus::Ok:
        break;
    case CalendarReadStatus::ReadError:
        if (error)
            *error = QStringLiteral("The calendar file \"%1\" could not be read: %2")
                         .arg(name, f.errorString());
        return false;
    case CalendarReadStatus::NotUtf8:
        if (error)
            *error = QStringLiteral("The file \"%1\" is not a calendar file in UTF-8 text "
                                    "and was not read.")
                         .arg(name);
        return false;
    }
    cache.calendar = std::move(parsed);
    cache.filesv = path;
    return true;
}
