// Reading a calendar file: bytes from disk in pieces, unfolded, checked for UTF-8
// and parsed line by line; unfoldCalendarBytes() gives the same unfolding as one
// text.
#include "core/ics/ParsedCalendar.h"
#include "core/ics/CalendarRead.h"
#include "core/ics/IcsParser.h"
#include "core/ics/ByteScan.h"
#include "core/ics/Utf8.h"
#include "core/texts/AppTexts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

bool isValidUtf8(const char *data, qsizetype size)
{
    using bytescan::skipAscii;
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = s + size;
    while (s < end) {
        s = skipAscii(s, end);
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

using bytescan::isBlank;
using bytescan::physicalLineEnd;


// Unfolds physical lines into logical lines and hands each to the sink (the
// parser, or the text of unfoldCalendarBytes()), with the UTF-8 check when
// checkUtf8. A line stays where it was read until a continuation joins it or
// the buffer under it is refilled; then it is copied.
template <typename Sink, bool checkUtf8>
class Unfolder {
public:
    explicit Unfolder(Sink &sink) : m_sink(sink) {}

    // False when a line is not well-formed UTF-8. Inline in the reading loop:
    // called once per physical line, the call itself was a good part of its cost.
    Q_ALWAYS_INLINE bool physical(const char *p, qsizetype len, bool high)
    {
        if (len > 0 && (p[0] == ' ' || p[0] == '\t')) {
            if (!m_any) {
                // Nothing to continue: a line of its own, unless it is blank.
                bool blank = true;
                for (qsizetype i = 1; i < len && blank; ++i)
                    blank = isBlank(p[i]);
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
                blank = isBlank(p[i]);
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
        if (checkUtf8 && m_high && !isValidUtf8(line.data(), line.size()))
            return false;
        m_sink.line(line);
        m_have = false;
        return true;
    }

private:
    void start(const char *p, qsizetype len, bool high)
    {
        m_ptr = p;
        m_len = len;
        m_high = high;
        m_owned = false;
        m_have = m_any = true;
    }

    Sink &m_sink;
    std::string m_joined;
    const char *m_ptr = nullptr;
    qsizetype m_len = 0;
    bool m_high = false, m_owned = false, m_have = false, m_any = false;
};

// Reads physical lines piece by piece, chunkSize bytes at a time, and unfolds
// them: the one unfolder of the import. read(buffer, max) gives the number of
// bytes read, 0 at the end, or -1 on an error.
template <typename Sink, bool checkUtf8, typename Read>
CalendarReadStatus unfoldStream(Read &&read, Sink &sink, qsizetype chunkSize)
{
    // Not zero-filled: every byte is read into before it is looked at.
    qsizetype capacity = std::max<qsizetype>(chunkSize, 16);
    std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(size_t(capacity));
    qsizetype have = 0, pos = 0;
    bool eof = false, started = false, skipLf = false;
    Unfolder<Sink, checkUtf8> unfolder(sink);
    // Moves what is not consumed to the front and reads more after it.
    auto refill = [&]() -> bool {
        unfolder.own();
        if (pos > 0) {
            std::memmove(buf.get(), buf.get() + pos, size_t(have - pos));
            have -= pos;
            pos = 0;
        }
        if (have == capacity) { // a line longer than the buffer
            std::unique_ptr<char[]> wider = std::make_unique_for_overwrite<char[]>(size_t(capacity * 2));
            std::memcpy(wider.get(), buf.get(), size_t(have));
            buf = std::move(wider);
            capacity *= 2;
        }
        const qint64 n = read(buf.get() + have, qint64(capacity) - have);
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
        const char *p = buf.get() + pos;
        bool high = false;
        const char *e = physicalLineEnd(p, buf.get() + have, high);
        if (e == buf.get() + have) {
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
        pos = (e - buf.get()) + 1;
    }
    if (!unfolder.flush())
        return CalendarReadStatus::NotUtf8;
    return CalendarReadStatus::Ok;
}

inline auto deviceReader(QIODevice &in)
{
    return [&in](char *data, qint64 max) { return in.read(data, max); };
}

// The unfolded lines as one text, LF between them.
struct JoinedLines {
    QByteArray text;
    bool any = false;
    void line(QByteArrayView l)
    {
        if (any)
            text.append('\n');
        text.append(l);
        any = true;
    }
};

} // namespace

void unfoldCalendarBytes(QByteArray &text)
{
    QBuffer in(&text);
    in.open(QIODevice::ReadOnly);
    JoinedLines out;
    out.text.reserve(text.size());
    unfoldStream<JoinedLines, false>(deviceReader(in), out, 1 << 20);
    text = std::move(out.text);
}

CalendarReadStatus readCalendarStream(QIODevice &in, std::shared_ptr<ParsedCalendar> &out,
                                      qsizetype chunkSize)
{
    CalendarLineParser parser;
    const qint64 expected = in.isSequential() ? 0 : in.size() - in.pos();
    if (expected > 0)
        parser.expectBytes(expected);
    const CalendarReadStatus status =
        unfoldStream<CalendarLineParser, true>(deviceReader(in), parser, chunkSize);
    if (status == CalendarReadStatus::Ok)
        out = parser.take();
    return status;
}

namespace {

// The first offset at or after from (from >= 1) where a line that is exactly
// BEGIN:VEVENT begins, followed by a line end and a line that does not
// continue it (a blank or tab would, and blank lines between do not count);
// size when there is none or the file cannot be read. The parser sees such a
// line as the start of an event whatever came before it, so the text can be
// cut there.
qint64 eventLineFrom(QFile &f, qint64 from, qint64 size)
{
    static constexpr QByteArrayView kBegin("BEGIN:VEVENT");
    constexpr qint64 kWindow = 1 << 16;
    // A hit needs the byte before it and up to three after it.
    constexpr qint64 kOverlap = 17;
    QByteArray buf;
    qint64 pos = from - 1;
    while (pos < size) {
        if (!f.seek(pos))
            return size;
        buf = f.read(kWindow);
        if (buf.isEmpty())
            return size;
        const bool last = pos + buf.size() >= size;
        const QByteArrayView w(buf);
        qsizetype h = 1;
        while ((h = w.indexOf(kBegin, h)) >= 0) {
            const qsizetype after = h + kBegin.size();
            if (!last && after + 3 > w.size())
                break; // seen whole in the next window
            auto at = [&](qsizetype i) { return i < w.size() ? w[i] : '\0'; };
            bool cut = w[h - 1] == '\n' || w[h - 1] == '\r';
            qsizetype next = after;
            if (at(next) == '\r')
                ++next;
            if (at(next) == '\n')
                ++next;
            cut = cut && next > after;
            // The line after it: at the end of the file, or not blank.
            cut = cut && (next >= w.size() ? last : !isBlank(w[next]));
            if (cut)
                return pos + h;
            h = after;
        }
        if (last)
            return size;
        pos += buf.size() - kOverlap;
    }
    return size;
}

} // namespace

CalendarReadStatus readCalendarFileInParts(const QString &path, int threads,
                                           qint64 partBytes,
                                           std::shared_ptr<ParsedCalendar> &out,
                                           QString *errorString)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || f.isSequential()) {
        if (errorString)
            *errorString = f.errorString();
        return CalendarReadStatus::ReadError;
    }
    const qint64 size = f.size();
    partBytes = std::max<qint64>(partBytes, 1);
    // Where each part begins; the last one reads on to the end, should the
    // file have grown.
    std::vector<qint64> starts{0};
    for (qint64 nominal = partBytes; nominal < size; nominal = starts.back() + partBytes) {
        const qint64 at = eventLineFrom(f, nominal, size);
        if (at >= size)
            break;
        starts.push_back(at);
    }
    f.close();

    const size_t n = starts.size();
    std::vector<CalendarLineParser> parsers(n);
    std::vector<CalendarReadStatus> status(n, CalendarReadStatus::Ok);
    std::vector<QString> errors(n);
    std::vector<std::exception_ptr> failures(n);
    auto readPart = [&](size_t k) {
        try {
            QFile part(path);
            if (!part.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !part.seek(starts[k])) {
                status[k] = CalendarReadStatus::ReadError;
                errors[k] = part.errorString();
                return;
            }
            const bool toEnd = k + 1 == n;
            qint64 left = toEnd ? 0 : starts[k + 1] - starts[k];
            auto read = [&](char *data, qint64 max) -> qint64 {
                if (!toEnd)
                    max = std::min(max, left);
                if (max == 0)
                    return 0;
                const qint64 got = part.read(data, max);
                if (got > 0)
                    left -= got;
                return got;
            };
            parsers[k].expectBytes((toEnd ? size : starts[k + 1]) - starts[k], false);
            status[k] = unfoldStream<CalendarLineParser, true>(read, parsers[k], 1 << 18);
            parsers[k].releaseSpare(); // while the other parts are still read
            if (status[k] == CalendarReadStatus::ReadError)
                errors[k] = part.errorString();
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    // Each thread takes the next part not yet taken. Parts are small against
    // the file, so that the threads end at about the same time and a part's
    // list of events, freed when it joins the first part's, is no large block
    // (freeing one makes the allocator keep later blocks up to its size in the
    // heap, where the list of occurrences, growing, would leave holes).
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < n;)
            readPart(k);
    };
    std::vector<std::thread> pool;
    const size_t helpers = size_t(std::clamp<qint64>(threads, 1, qint64(n))) - 1;
    pool.reserve(helpers);
    try {
        for (size_t t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads than asked for: the parts are read all the same.
    }
    work();
    for (std::thread &t : pool)
        t.join();
    for (size_t k = 0; k < n; ++k) {
        if (failures[k])
            std::rethrow_exception(failures[k]);
        if (status[k] != CalendarReadStatus::Ok) {
            if (errorString)
                *errorString = errors[k];
            return status[k];
        }
    }
    out = CalendarLineParser::join(parsers);
    return CalendarReadStatus::Ok;
}

// Parts of a file read on threads of their own: two for each core, so that
// the threads end at about the same time, within these sizes (each part's
// list of events ends in a 2 MB page of its own, so more parts hold more
// memory). A file of less
// than 4 MB is read in one piece: one core reads it in a few milliseconds,
// about what starting the threads and sharing the page faults of one process
// among them cost (a real export of 1.7 MB took twice as long on 8 cores).
constexpr qint64 kMinPartBytes = qint64(256) << 10;
constexpr qint64 kMaxPartBytes = qint64(16) << 20;
constexpr qint64 kMinSplitBytes = qint64(4) << 20;

bool readCalendarFile(const QString &path, EventCache &cache, QString *error)
{
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    // Unbuffered: the reader has its own buffer.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = AppTexts::ltErrorIcsOpen().arg(name, f.errorString());
        return false;
    }
    // A large file on disk is read in parts on the processor's cores; anything
    // else in pieces to the end, as the size the file reports may be wrong
    // (pipes, files that grow).
    std::shared_ptr<ParsedCalendar> parsed;
    CalendarReadStatus status;
    QString reason;
    const int cores = QThread::idealThreadCount();
    const qint64 partBytes = std::clamp<qint64>(f.size() / (qint64(cores) * 2), kMinPartBytes, kMaxPartBytes);
    if (cores > 1 && !f.isSequential() && f.size() >= std::max(kMinSplitBytes, 2 * partBytes)) {
        f.close();
        status = readCalendarFileInParts(path, cores, partBytes, parsed, &reason);
    } else {
        status = readCalendarStream(f, parsed);
        reason = f.errorString();
    }
    switch (status) {
    case CalendarReadStatus::Ok:
        break;
    case CalendarReadStatus::ReadError:
        if (error)
            *error = AppTexts::ltErrorIcsRead().arg(name, reason);
        return false;
    case CalendarReadStatus::NotUtf8:
        if (error)
            *error = AppTexts::ltErrorIcsNotUtf8().arg(name);
        return false;
    }
    cache.calendar = std::move(parsed);
    cache.path = path;
    return true;
}
