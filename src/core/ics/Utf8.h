#pragma once
// One UTF-8 character of two to four bytes, for the checks and decoders of the
// import that step over ASCII themselves.

/// Reads the character that starts at s (s < end, *s of 0x80 or more) into cp
/// and gives its length in bytes; 0 when the bytes are no valid UTF-8 (a stray
/// byte, an overlong form, a surrogate, beyond U+10FFFF or cut off by end).
inline int utf8Sequence(const unsigned char *s, const unsigned char *end, char32_t &cp)
{
    const unsigned char c = *s;
    int len;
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
        return 0;
    }
    if (end - s < len)
        return 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = s[k];
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}
