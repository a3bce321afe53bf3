#pragma once
// The texts of a calendar's events, kept in a few large blocks. A text is a
// QString over its place in a block (QString::fromRawData): it costs no
// allocation, header or reference count of its own, which for the hundreds of
// thousands of short texts of a large calendar is much of their memory and of
// the import's time. Such a text is valid as long as its store: whoever keeps
// one longer takes a copy (OccurrenceTable's cells are copies).

#include <QString>
#include <QUtf8StringView>

#include <cstring>

#include <memory>
#include <vector>

class TextStore {
public:
    /// Room for n characters, valid until the next call.
    char16_t *room(qsizetype n)
    {
        if (n > m_left) {
            const qsizetype size = n > kBlock / 4 ? n : kBlock;
            m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(size)));
            m_free = m_blocks.back().get();
            m_left = size;
        }
        return m_free;
    }
    /// The first n characters of the last room as a kept text.
    QString keep(qsizetype n)
    {
        const QString text = QString::fromRawData(reinterpret_cast<const QChar *>(m_free), n);
        m_free += n;
        m_left -= n;
        return text;
    }

    /// A copy of UTF-8 bytes, kept as they are: for texts that are compared
    /// but never shown, at half the room of a text.
    QUtf8StringView keepBytes(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n > m_bytesLeft) {
            const qsizetype size = n > kBlock / 4 ? n : kBlock;
            m_byteBlocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(size)));
            m_bytesFree = m_byteBlocks.back().get();
            m_bytesLeft = size;
        }
        if (n > 0)
            std::memcpy(m_bytesFree, bytes.data(), size_t(n));
        const QUtf8StringView kept(m_bytesFree, n);
        m_bytesFree += n;
        m_bytesLeft -= n;
        return kept;
    }

    /// Takes over the blocks of another store: its texts stay where they are
    /// and are now valid as long as this store.
    void absorb(TextStore &&other)
    {
        for (auto &block : other.m_blocks)
            m_blocks.push_back(std::move(block));
        for (auto &block : other.m_byteBlocks)
            m_byteBlocks.push_back(std::move(block));
        other.m_blocks.clear();
        other.m_byteBlocks.clear();
        other.m_free = nullptr;
        other.m_left = 0;
        other.m_bytesFree = nullptr;
        other.m_bytesLeft = 0;
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 17;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t *m_free = nullptr;
    qsizetype m_left = 0;
    std::vector<std::unique_ptr<char[]>> m_byteBlocks;
    char *m_bytesFree = nullptr;
    qsizetype m_bytesLeft = 0;
};
