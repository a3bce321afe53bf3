// Reading a calendar file: bytes from disk, unfolded in place, checked for UTF-8.
#include "import/IcsImport.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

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
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            quint64 v;
            std::memcpy(&v, s + i, 8);
            if (v & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > size)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

bool readCalendarFile(const QString &path, LineCache &cache, QString *error)
{
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The calendar file \"%1\" could not be opened: %2")
                         .arg(name, f.errorString());
        return false;
    }
    // Read in one piece; the size the file reports may be wrong (pipes, files
    // that grow), so read to the end.
    QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The calendar file \"%1\" could not be read: %2")
                         .arg(name, f.errorString());
        return false;
    }
    f.close();
    unfoldCalendarBytes(text);
    if (!isValidUtf8(text.constData(), text.size())) {
        if (error)
            *error = QStringLiteral("The file \"%1\" is not a calendar file in UTF-8 text "
                                    "and was not read.")
                         .arg(name);
        return false;
    }
    std::shared_ptr<ParsedCalendar> parsed = parseCalendarText(text);
    text = QByteArray(); // the events hold what the rows need
    cache.calendar = std::move(parsed);
    cache.filesv = path;
    return true;
}
