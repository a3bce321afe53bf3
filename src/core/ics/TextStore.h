#pragma once
// The texts of a calendar's events, kept as UTF-8 in a few large blocks and
// widened to a QString only when a cell is read. A kept text is one pointer:
// its length stands in the four bytes before it, so that an event record stays
// small, and an empty text costs nothing at all. Texts are valid as long as
// their store: whoever keeps one longer takes a copy (OccurrenceTable's cells
// are QStrings of their own).

#include "core/ics/LargeBlocks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>

#include <algorithm>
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
    TextStore() = default;
    TextStore(const TextStore &) = delete;
    TextStore &operator=(const TextStore &) = delete;
    ~TextStore()
    {
        for (const Block &b : m_blocks)
            largeblocks::releaseAny(b.data, b.size);
    }
    /// Room for n bytes, valid until the next call.
    char *room(qsizetype n)
    {
        if (quint64(n) > 0xFFFFFFFFu)
            throw std::bad_alloc(); // a single text of 4 GB: taken as memory running out
        const qsizetype need = n + qsizetype(sizeof(std::uint32_t));
        if (need > m_left) {
            const qsizetype size = need > kBlock / 4 ? need : kBlock;
            if (m_blocks.size() == m_blocks.capacity())
                m_blocks.reserve(2 * m_blocks.size() + 4); // before the block: nothing to leak
            m_free = static_cast<char *>(largeblocks::allocateAny(size_t(size)));
            m_blocks.push_back(Block{m_free, size_t(size)});
            m_left = size;
            m_ready = m_free;
        }
        if (m_free + need > m_ready) {
            // The pages ahead made present in one call, not a fault each.
            const qsizetype ahead = std::min<qsizetype>(m_left, std::max<qsizetype>(need, kAhead));
            largeblocks::prefault(m_free, size_t(ahead));
            m_ready = m_free + ahead;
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
        m_blocks.insert(m_blocks.end(), other.m_blocks.begin(), other.m_blocks.end());
        other.m_blocks.clear();
        other.m_free = other.m_ready = nullptr;
        other.m_left = 0;
    }

private:
    // Sixteen blocks fill a shared 2 MB page: with one byte more each, the
    // page would hold fifteen and leave the room of the sixteenth unused.
    static constexpr qsizetype kBlock = (qsizetype(1) << 17) - qsizetype(largeblocks::kPoolHead);
    static constexpr qsizetype kAhead = qsizetype(largeblocks::kPrefaultBytes);
    struct Block {
        char *data;
        size_t size;
    };
    std::vector<Block> m_blocks;
    char *m_free = nullptr;
    char *m_ready = nullptr; // the block's pages up to here are present
    qsizetype m_left = 0;
};
