// The memory of the import's lists and texts: blocks that share 2 MB pages,
// taken and given back on several threads at once as the parts of a large
// file are read, and texts kept across many blocks.
#include "core/ics/LargeBlocks.h"
#include "core/ics/TextStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {
struct Block {
    unsigned char *data;
    size_t size;
    unsigned char fill;
};

bool intact(const Block &b)
{
    return std::all_of(b.data, b.data + b.size, [&](unsigned char c) { return c == b.fill; });
}
} // namespace

TEST(LargeBlocks, BlocksOfEverySizeOnSeveralThreadsKeepTheirBytes)
{
    // Sizes below, across and above the shared range; each thread gives back
    // every other block at once, so that pages empty and are made again while
    // the others still hold theirs.
    const std::vector<size_t> sizes = {1000,           32 << 10,      (32 << 10) + 1, 128 << 10,
                                       (128 << 10) - 64, 700 << 10,   (1 << 20) - 1,  1 << 20,
                                       (2 << 20) - 100,  3 << 20};
    constexpr int kThreads = 4, kRounds = 6;
    std::vector<std::vector<Block>> kept(kThreads);
    std::vector<int> broken(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random{unsigned(t)};
            unsigned char fill = static_cast<unsigned char>(t * 50 + 1);
            for (int r = 0; r < kRounds; ++r) {
                std::vector<size_t> order = sizes;
                std::shuffle(order.begin(), order.end(), random);
                for (size_t i = 0; i < order.size(); ++i) {
                    Block b{static_cast<unsigned char *>(largeblocks::allocateAny(order[i])), order[i], fill++};
                    std::memset(b.data, b.fill, b.size);
                    if (i % 2 == 0) {
                        broken[size_t(t)] += !intact(b);
                        largeblocks::releaseAny(b.data, b.size);
                    } else {
                        kept[size_t(t)].push_back(b);
                    }
                }
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(broken[size_t(t)], 0);
        for (const Block &b : kept[size_t(t)]) {
            EXPECT_TRUE(intact(b)) << "block of " << b.size << " bytes";
            largeblocks::releaseAny(b.data, b.size);
        }
    }
}

TEST(TextStore, TextsOfManyBlocksStayWhenTheirStoreIsTakenOver)
{
    // Short texts over many blocks, a text longer than a quarter block and one
    // of more than a megabyte; the store they were kept in is taken over and
    // goes before they are read.
    std::vector<QByteArray> written;
    std::vector<Utf8Text> texts;
    TextStore whole;
    {
        TextStore part;
        for (int i = 0; i < 20000; ++i) {
            written.push_back(QByteArray::number(i).repeated(1 + i % 7));
            texts.push_back(part.keepBytes(written.back()));
        }
        written.push_back(QByteArray(40 << 10, 'x'));
        texts.push_back(part.keepBytes(written.back()));
        written.push_back(QByteArray((1 << 20) + 5, 'y'));
        texts.push_back(part.keepBytes(written.back()));
        written.push_back(QByteArray("after the long ones"));
        texts.push_back(part.keepBytes(written.back()));
        whole.absorb(std::move(part));
    }
    ASSERT_EQ(texts.size(), written.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i].bytes(), QByteArrayView(written[i])) << "text " << i;
    EXPECT_TRUE(whole.keepBytes(QByteArrayView()).isEmpty());
}
