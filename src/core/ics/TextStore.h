#pragma once
// The texts of a calendar's events, kept as UTF-8 in a few large blocks and
// widened to a QString only when a cell is read. A kept text is one pointer:
// its length stands in the four bytes before it, so that an event record stays
// small, and an empty text costs nothing at all. Texts are valid as long as
// their store: whoever keeps one longer takes a copy (OccurrenceTable's cells
// are QStrings of their own).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>

#include <memory>
#include <new>
#include <vector>

/// A text kept in a TextStore, as UTF-8 bytes (escapes resolved, bytes that
/// are not UTF-8 kept as they came: the QString gets their replacement
/// characters).
class Utf8Text {
public:
    Utf8Text() = default;
    bool isEmpty() const { return !m_data; }
    QByteArrayView bytes() const
    {
        if (!m_data)
            return {};
        std::uint32_t n;
        std::memcpy(&n, m_data - sizeof n, sizeof n);
        return QByteArrayView(m_data, qsizetype(n));
    }
    /// The text as the list shows it.
    QString toString() const { return m_data ? QString::fromUtf8(bytes()) : QString(); }
    QByteArray toUtf8() const { return bytes().toByteArray(); }

private:
    friend class TextStore;
    explicit Utf8Text(const char *data) : m_data(data) {}
    const char *m_data = nullptr;
};

class TextStore {
public:
    /// Room for n bytes, valid until the next call.
    char *room(qsizetype n)
    {
        if (quint64(n) > 0xFFFFFFFFu)
            throw std::bad_alloc(); // a single text of 4 GB: taken as memory running out
        const qsizetype need = n + qsizetype(sizeof(std::uint32_t));
        if (need > m_left) {
            const qsizetype size = need > kBlock / 4 ? need : kBlock;
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(size)));
            m_free = m_blocks.back().get();
            m_left = size;
        }
        return m_free + sizeof(std::uint32_t);
    }
    /// The first n bytes of the last room as a kept text (nothing kept for
    /// none).
    Utf8Text keep(qsizetype n)
    {
        if (n == 0)
            return {};
        const auto size = std::uint32_t(n);
        std::memcpy(m_free, &size, sizeof size);
        const Utf8Text text(m_free + sizeof size);
        m_free += n + qsizetype(sizeof size);
        m_left -= n + qsizetype(sizeof size);
        return text;
    }
    /// A copy of bytes, kept as they are.
    Utf8Text keepBytes(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n == 0)
            return {};
        std::memcpy(room(n), bytes.data(), size_t(n));
        return keep(n);
    }

    /// Takes over the blocks of another store: its texts stay where they are
    /// and are now valid as long as this store.
    void absorb(TextStore &&other)
    {
        for (auto &block : other.m_blocks)
            m_blocks.push_back(std::move(block));
        other.m_blocks.clear();
        other.m_free = nullptr;
        other.m_left = 0;
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 17;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    qsizetype m_left = 0;
};
