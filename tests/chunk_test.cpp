// SPDX-License-Identifier: MIT
// The vector layers of 16-byte chunks, each against one table. The AVX2 layer, built for AVX2
// alone, is tested through its card reader: every in-memory test of the pass runs it.
#include "chunk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace deck;

template <class Chunks> class ChunkLayer : public ::testing::Test {
};

#if defined(__SSE2__)
using layers = ::testing::Types<portable_chunks, sse2_chunks>;
#elif defined(DECK_HAVE_NEON)
using layers = ::testing::Types<portable_chunks, neon_chunks>;
#else
using layers = ::testing::Types<portable_chunks>;
#endif
TYPED_TEST_SUITE(ChunkLayer, layers);

template <class chunks> typename chunks::chunk repeated(char byte)
{
    typename chunks::chunk bytes{};
    chunks::repeated(bytes, byte);
    return bytes;
}

// A card's run: 80 bytes, the mark looked for in the first 40, and the bytes past the run.
constexpr std::size_t run = 80;
constexpr std::size_t marked = 40;
constexpr std::size_t past = 32;

TYPED_TEST(ChunkLayer, CopiesARunAndFindsItsFirstEnd)
{
    using chunks = TypeParam;
    struct row {
        const char* name;
        std::vector<std::size_t> ends;  // places of the line ends, past the run too
        std::vector<std::size_t> marks; // places of the carets: before 40, or from 64 on
        std::size_t first_end;
        bool may_hold_mark;
    };
    const std::vector<row> rows = {
        {"nothing", {}, {}, run, false},
        {"an end in the first byte", {0}, {}, 0, false},
        {"an end in the last byte of the first chunk", {15}, {}, 15, false},
        {"an end in the first byte of the second chunk", {16}, {}, 16, false},
        {"an end in the last byte of a 32-byte chunk", {31}, {}, 31, false},
        {"an end in the last byte of the first word of masks", {63}, {}, 63, false},
        {"an end in the first byte past the first word", {64}, {}, 64, false},
        {"an end in the last byte of the run", {79}, {}, 79, false},
        {"an end just past the run", {80}, {}, run, false},
        {"an end in the last byte of a chunk past the run", {95}, {}, run, false},
        {"two ends, the first wins", {70, 33}, {}, 33, false},
        {"one end in every chunk", {79, 60, 47, 20, 5}, {}, 5, false},
        {"a mark in the first byte", {10}, {0}, 10, true},
        {"a mark in the last marked byte", {}, {39}, run, true},
        {"a mark past the line end", {5}, {30}, 5, true},
        {"a mark past the chunks that hold the marked bytes", {}, {64}, run, false},
        {"a mark past the run", {}, {85}, run, false},
    };
    const typename chunks::chunk line_end = repeated<chunks>('\n');
    const typename chunks::chunk caret = repeated<chunks>('^');
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes(run + past, 'x');
        for (const std::size_t place : r.ends)
            bytes[place] = '\n';
        for (const std::size_t place : r.marks)
            bytes[place] = '^';
        std::string to(bytes.size(), '.');
        const auto scan =
            chunks::template copy_and_scan<run, marked>(bytes.data(), to.data(), line_end, caret);
        EXPECT_EQ(scan.first_end(), r.first_end);
        // (A mark a little past the marked bytes, in the chunk that holds the last of them,
        // may be reported either way: no row has one there.)
        EXPECT_EQ(scan.may_hold_mark, r.may_hold_mark);
        const std::size_t copied = chunks_for<chunks::width>(run) * chunks::width;
        EXPECT_EQ(to, bytes.substr(0, copied) + std::string(bytes.size() - copied, '.'));
    }
}

TYPED_TEST(ChunkLayer, TellsNoMarkInABlankRun)
{
    using chunks = TypeParam;
    std::string bytes(run + past, ' ');
    std::string to(bytes.size(), '.');
    const auto scan = chunks::template copy_and_scan<run, marked>(
        bytes.data(), to.data(), repeated<chunks>('\n'), repeated<chunks>('^'));
    EXPECT_FALSE(scan.may_hold_mark);
    EXPECT_EQ(scan.first_end(), run);
}

TYPED_TEST(ChunkLayer, FindsTheFirstEqualByteInAChunk)
{
    using chunks = TypeParam;
    using namespace std::string_literals;
    struct row {
        const char* name;
        std::string bytes; // 16 of them
        char wanted;
        std::size_t first; // 16 when none
    };
    const std::vector<row> rows = {
        {"none", "abcdefghijklmnop", '\n', 16},
        {"none among bytes with the top bit set", "\x80\xff\x8a\x7f\x01\x00\x0b\x09"s + "abcdefgh", '\n', 16},
        {"first byte", "\nbcdefghijklmnop", '\n', 0},
        {"last byte", "abcdefghijklmno\n", '\n', 15},
        {"first of the second half", "abcdefgh\njklmnop", '\n', 8},
        {"two, the first wins", "abc\nefghijk\nmnop", '\n', 3},
        {"one that differs in the lowest bit just before", "ab\x0b\nefghijklmnop", '\n', 3},
        {"a zero byte", "abcde\0ghijklmnop"s, '\0', 5},
        {"a byte with the top bit set",
         "abcdefghijk\x80\xff"
         "nop",
         '\xff', 12},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.bytes.size(), 16U);
        EXPECT_EQ(chunks::template first_equal<16>(r.bytes.data(), repeated<chunks>(r.wanted)), r.first);
    }
}

TYPED_TEST(ChunkLayer, FillsFromAnyPlaceAndReplacesOnlyInTheRun)
{
    using chunks = TypeParam;
    const std::size_t stored = chunks_for<chunks::width>(run) * chunks::width;
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{79}}) {
        SCOPED_TRACE(from);
        std::string bytes(run + stored, 'x');
        chunks::template fill<run>(bytes.data() + from, repeated<chunks>(' '));
        EXPECT_EQ(bytes, std::string(from, 'x') + std::string(stored, ' ') + std::string(run - from, 'x'));
    }
    // Carets in and just past the first 40 bytes: only those in them become blanks.
    std::string bytes = std::string(39, '^') + "^^" + std::string(run, '^');
    chunks::template replace<marked>(bytes.data(), repeated<chunks>('^'), repeated<chunks>(' '));
    EXPECT_EQ(bytes, std::string(marked, ' ') + std::string(run + 1, '^'));
}

} // namespace
