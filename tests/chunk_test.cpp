// SPDX-License-Identifier: MIT
// The vector layers, each against one table. The AVX2 layer is built for AVX2 alone: its
// tests are skipped on a processor without it.
#include "card_readers.hpp"
#include "chunk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace deck;

// The layer's name in the table of card readers.
template <class Chunks> constexpr std::string_view layer_name = "portable";
#if defined(__SSE2__)
template <> constexpr std::string_view layer_name<sse2_chunks> = "sse2";
#endif
#if defined(DECK_HAVE_NEON)
template <> constexpr std::string_view layer_name<neon_chunks> = "neon";
#endif
#if defined(DECK_HAVE_AVX2)
template <> constexpr std::string_view layer_name<avx2_chunks> = "avx2";
#endif

// Whether this processor runs the layer's instructions, as the reader table says. The portable
// build's table leaves SSE2 and NEON out, which need no more than the tests were built for;
// any other build's holds every layer.
template <class Chunks> bool layer_runs_here()
{
    for (const reader_entry& reader : card_readers())
        if (reader.name == layer_name<Chunks>)
            return reader.runs_here();
#if defined(DECK_PORTABLE)
    return true;
#else
    ADD_FAILURE() << "no reader named " << layer_name<Chunks> << " in the table";
    return false;
#endif
}

template <class Chunks> class ChunkLayer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!layer_runs_here<Chunks>())
            GTEST_SKIP() << "this processor has no AVX2";
    }
};

using layers = ::testing::Types<portable_chunks
#if defined(__SSE2__)
                                ,
                                sse2_chunks
#endif
#if defined(DECK_HAVE_NEON)
                                ,
                                neon_chunks
#endif
#if defined(DECK_HAVE_AVX2)
                                ,
                                avx2_chunks
#endif
#if defined(__wasm_simd128__)
                                ,
                                simd128_chunks
#endif
                                >;
TYPED_TEST_SUITE(ChunkLayer, layers);

// A chunk of one byte repeated, made by the layer (by reference: no vector crosses a call).
template <class chunks> struct repeated {
    explicit repeated(char byte) { chunks::repeated(bytes, byte); }
    operator const typename chunks::chunk &() const { return bytes; }
    typename chunks::chunk bytes;
};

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
        {"an end in the run and one just past it", {80, 70}, {}, 70, false},
        {"an end a byte further past the run", {81}, {}, run, false},
        {"an end in the last byte of a chunk past the run", {95}, {}, run, false},
        {"two ends, the first wins", {70, 33}, {}, 33, false},
        {"one end in every chunk", {79, 60, 47, 20, 5}, {}, 5, false},
        {"a mark in the first byte", {10}, {0}, 10, true},
        {"a mark in the last marked byte", {}, {39}, run, true},
        {"a mark past the line end", {5}, {30}, 5, true},
        {"a mark past the chunks that hold the marked bytes", {}, {64}, run, false},
        {"a mark past the run", {}, {85}, run, false},
    };
    const repeated<chunks> line_end('\n');
    const repeated<chunks> caret('^');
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
        // The end of a full line: none in the run, and the byte after it.
        const bool ends_just_past =
            r.first_end == run && std::find(r.ends.begin(), r.ends.end(), run) != r.ends.end();
        EXPECT_EQ(scan.ends_just_past('\n'), ends_just_past);
        // (A mark a little past the marked bytes, in the chunk that holds the last of them,
        // may be reported either way: no row has one there. A layer that does not look for
        // the mark reports it always.)
        EXPECT_EQ(scan.may_hold_mark, r.may_hold_mark || !chunks::looks_for_mark);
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
    EXPECT_EQ(scan.may_hold_mark, !chunks::looks_for_mark);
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
    // The bytes after a chunk's worth of others that hold the byte: a look from before them
    // must not see those.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.bytes.size(), 16U);
        const std::string before = std::string(past - 16, r.wanted) + r.bytes;
        EXPECT_EQ(chunks::template first_equal_before<16>(before.data() + before.size(),
                                                          repeated<chunks>(r.wanted)),
                  r.first);
    }
}

TYPED_TEST(ChunkLayer, FindsTheFirstEqualByteInAWindow)
{
    using chunks = TypeParam;
    constexpr std::size_t window = 96;
    struct row {
        const char* name;
        std::vector<std::size_t> ends;
        std::size_t first; // window when none
    };
    const std::vector<row> rows = {
        {"none", {}, window},
        {"first byte", {0}, 0},
        {"last byte of the first 16", {15}, 15},
        {"last byte of the first 32", {31}, 31},
        {"first byte of the second word of masks", {64}, 64},
        {"last byte", {95}, 95},
        {"two, the first wins", {90, 40}, 40},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes(window + past, 'x');
        bytes[window] = '\n';
        for (const std::size_t place : r.ends)
            bytes[place] = '\n';
        EXPECT_EQ(chunks::template first_equal<window>(bytes.data(), repeated<chunks>('\n')), r.first);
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
