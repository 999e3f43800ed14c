// SPDX-License-Identifier: MIT
// The chunk layer: every implementation the machine can run, against one table.
#include "chunk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class Chunks> class ChunkLayer : public ::testing::Test {
};

// The portable one always runs; the machine's own beside it.
#if defined(__SSE2__)
using layers = ::testing::Types<portable_chunks, sse2_chunks>;
#elif defined(DECK_HAVE_NEON)
using layers = ::testing::Types<portable_chunks, neon_chunks>;
#else
using layers = ::testing::Types<portable_chunks>;
#endif
TYPED_TEST_SUITE(ChunkLayer, layers);

TYPED_TEST(ChunkLayer, FindsTheFirstEqualByte)
{
    using chunks = TypeParam;
    struct row {
        const char* name;
        std::string bytes; // 16 of them
        char wanted;
        bool any;
        std::size_t first; // when any
    };
    using namespace std::string_literals;
    const std::vector<row> rows = {
        {"none", "abcdefghijklmnop", '\n', false, 0},
        {"none among bytes with the top bit set", "\x80\xff\x8a\x7f\x01\x00\x0b\x09"s + "abcdefgh", '\n',
         false, 0},
        {"first byte", "\nbcdefghijklmnop", '\n', true, 0},
        {"last byte", "abcdefghijklmno\n", '\n', true, 15},
        {"last of the first half", "abcdefg\nijklmnop", '\n', true, 7},
        {"first of the second half", "abcdefgh\njklmnop", '\n', true, 8},
        {"two, the first wins", "abc\nefghijk\nmnop", '\n', true, 3},
        {"one that differs in the lowest bit just before", "ab\x0b\nefghijklmnop", '\n', true, 3},
        {"one that differs in the lowest bit just after",
         "ab\n\x0b"
         "efghijklmnop",
         '\n', true, 2},
        {"a zero byte", "abcde\0ghijklmnop"s, '\0', true, 5},
        {"a byte with the top bit set",
         "abcdefghijk\x80\xff"
         "nop",
         '\xff', true, 12},
        {"every byte", "^^^^^^^^^^^^^^^^", '^', true, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.bytes.size(), chunk_size);
        const typename chunks::chunk bytes = chunks::load(r.bytes.data());
        const typename chunks::mask equal = chunks::equal(bytes, chunks::repeated(r.wanted));
        ASSERT_EQ(chunks::any(equal), r.any);
        ASSERT_EQ(chunks::any(chunks::either(chunks::none(), equal)), r.any);
        if (r.any) {
            EXPECT_EQ(chunks::first_set(equal), r.first);
            EXPECT_EQ(chunks::first_set(chunks::either(equal, chunks::none())), r.first);
        }
        std::string stored(chunk_size + 2, '.');
        chunks::store(stored.data() + 1, bytes);
        EXPECT_EQ(stored, "." + r.bytes + ".");
    }
    EXPECT_FALSE(chunks::any(chunks::none()));
}

TYPED_TEST(ChunkLayer, FindsTheFirstEqualByteInFiveChunks)
{
    using chunks = TypeParam;
    constexpr std::size_t count = 5;
    struct row {
        const char* name;
        std::vector<std::size_t> places; // of the line ends in 80 bytes of blanks
        std::size_t expected;
    };
    const std::vector<row> rows = {
        {"none", {}, count * chunk_size},
        {"first byte", {0}, 0},
        {"last of the first chunk", {15}, 15},
        {"first of the second chunk", {16}, 16},
        {"last of the fourth chunk", {63}, 63},
        {"first of the fifth chunk", {64}, 64},
        {"last byte", {79}, 79},
        {"two in one chunk", {33, 40}, 33},
        {"one in every chunk", {79, 60, 47, 20, 5}, 5},
        {"two in the fifth chunk", {70, 65}, 65},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes(count * chunk_size, ' ');
        for (const std::size_t place : r.places)
            bytes[place] = '\n';
        EXPECT_EQ(chunks::template first_equal<count>(bytes.data(), '\n'), r.expected);
    }
}

TYPED_TEST(ChunkLayer, CopiesFiveChunksAndScansThem)
{
    using chunks = TypeParam;
    constexpr std::size_t count = 5;
    constexpr std::size_t copied = count * chunk_size;
    constexpr std::size_t marked = 40;
    struct row {
        const char* name;
        std::vector<std::size_t> ends;  // places of the line ends in bytes past the copied ones too
        std::vector<std::size_t> marks; // places of the carets
        bool any_end;
        bool may_hold_mark;
    };
    const std::vector<row> rows = {
        {"nothing", {}, {}, false, false},
        {"an end in the first byte", {0}, {}, true, false},
        {"an end in the last copied byte", {79}, {}, true, false},
        {"an end just past the copied bytes", {80}, {}, false, false},
        {"an end in the last byte of the chunk after them", {95}, {}, false, false},
        {"a mark in the first byte", {10}, {0}, true, true},
        {"a mark in the last marked byte", {}, {39}, false, true},
        {"a mark past the line end", {5}, {30}, true, true},
        {"a mark far past the marked bytes", {}, {60}, false, false},
        {"a mark past the copied bytes", {}, {85}, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes(copied + chunk_size, 'x');
        for (const std::size_t place : r.ends)
            bytes[place] = '\n';
        for (const std::size_t place : r.marks)
            bytes[place] = '^';
        std::string to(bytes.size(), '.');
        const copy_scan scan =
            chunks::template copy_and_scan<count, marked>(bytes.data(), to.data(), '\n', '^');
        EXPECT_EQ(scan.any_end, r.any_end);
        EXPECT_EQ(scan.may_hold_mark, r.may_hold_mark);
        EXPECT_EQ(to, bytes.substr(0, copied) + std::string(chunk_size, '.'));
    }
}

} // namespace
