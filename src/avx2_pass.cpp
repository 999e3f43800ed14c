// SPDX-License-Identifier: MIT
// The renumbering pass over a card reader of 32-byte vectors. The file is compiled for the
// baseline instruction set: only the functions marked for AVX2 use it, and the pass that
// inlines them all is entered only once the processor has said that it has AVX2.
#include "avx2_pass.hpp"

#ifdef DECK_HAVE_AVX2_PASS

#include "card_image.hpp"
#include "card_reader.hpp"
#include "pass_loop.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <immintrin.h>

#define DECK_AVX2 __attribute__((target("avx2")))

namespace {

constexpr std::size_t vector_size = 32;
static_assert(read_window == 3 * vector_size, "the window is three vectors");
static_assert(caret_columns.offset() == 0 && caret_columns.last > vector_size &&
              caret_columns.last <= 2 * vector_size);
// The reader's stores: the window's three vectors from column 1, and three blank vectors
// from a line end before column 81.
static_assert(read_window - card_width <= card_store_overrun &&
              card_width - 1 + read_window - card_width <= card_store_overrun);

// Carets are blanked as the card is read, so the fields the pass compares must mean the
// same with a caret or a blank in a column: neither appears in them.
constexpr bool free_of_carets_and_blanks(std::string_view text)
{
    return std::ranges::none_of(text, [](char byte) { return byte == caret || byte == ' '; });
}
static_assert(std::ranges::all_of(discard_patterns, free_of_carets_and_blanks) &&
              free_of_carets_and_blanks(overlay_entry_mark));

// The vectors the reader compares with and stores, in memory.
using vector_bytes = std::array<char, vector_size>;
constexpr vector_bytes repeated_byte(char byte)
{
    vector_bytes bytes{};
    bytes.fill(byte);
    return bytes;
}
struct vector_constants {
    alignas(vector_size) vector_bytes line_ends = repeated_byte('\n');
    alignas(vector_size) vector_bytes carets = repeated_byte(caret);
    alignas(vector_size) vector_bytes blanks = repeated_byte(' ');
    // Bytes 0-7 of the second vector are columns 33-40; the rest of it is past the caret zone.
    alignas(vector_size) vector_bytes second_in_zone = [] {
        vector_bytes bytes{};
        for (std::size_t at = 0; at < caret_columns.last - vector_size; ++at)
            bytes[at] = -1;
        return bytes;
    }();
    // Each byte's place in the first vector and in the second.
    alignas(vector_size) vector_bytes first_places = places(0);
    alignas(vector_size) vector_bytes second_places = places(vector_size);

  private:
    static constexpr vector_bytes places(std::size_t first)
    {
        vector_bytes bytes{};
        for (std::size_t at = 0; at < vector_size; ++at)
            bytes[at] = static_cast<char>(first + at);
        return bytes;
    }
};
constexpr vector_constants vector_table{};

// Reads cards with carets already blanked in columns 1-40, keeping the first 64 bytes the held
// card was read from, so that it gets its carets back when it is the last.
struct avx2_card_reader {
    // Known to the compiler only as some address: with their values in sight it builds each
    // vector anew for every card, where a load folded into the instruction that uses it costs
    // nothing.
    const vector_constants* vectors = [] {
        const vector_constants* table = &vector_table;
        __asm__("" : "+r"(table));
        return table;
    }();
    // The bytes the card last read and the held card were read from: columns 1-64, and
    // whatever followed a shorter line.
    __m256i read_raw[2]{};
    __m256i held_raw[2]{};

    DECK_AVX2 bool read(input_cursor& in, card_image& card) noexcept
    {
        card.may_hold_caret = false;
        if (!in.window()) [[unlikely]]
            return read_slow(in, card);
        const char* const line = in.data();
        const __m256i window[3] = {load(line), load(line + vector_size), load(line + 2 * vector_size)};
        read_raw[0] = window[0];
        read_raw[1] = window[1];
        const __m256i blanks = constant(vectors->blanks);
        const std::uint64_t ends = line_end_mask(window[0], window[1]);
        if (ends != 0) {
            // A line shorter than 64 columns: its first two vectors stored with the carets and
            // every byte from the line end on blanked, then blanks for columns 65-96.
            const auto line_end = static_cast<std::size_t>(std::countr_zero(ends));
            store_blanking(card.columns, window[0], window[1], line_end, blanks);
            store(card.columns + 2 * vector_size, blanks);
            in.consume_to(line + line_end + 1);
            return true;
        }
        store_blanking_carets(card.columns, window[0], window[1]);
        store(card.columns + 2 * vector_size, window[2]);
        const std::uint32_t third = line_end_mask(window[2]);
        // Exactly 80 columns, or 80 and a CR: the branches that most lines of most decks take,
        // predicted well, let the next card's loads start without waiting for this one's masks.
        if (first_line_end_at<card_width>(third)) {
            in.consume_to(line + card_width + 1);
            return true;
        }
        if (first_line_end_at<card_width + 1>(third)) {
            in.consume_to(line + card_width + 2);
            return true;
        }
        if (third == 0) [[unlikely]]
            return skip_long_line(in, line + read_window);
        const std::size_t line_end = 2 * vector_size + static_cast<std::size_t>(std::countr_zero(third));
        // Columns 65-79: one blank store from the line end covers the rest of the card.
        // A line cut after column 80 (a CR before the line end, or more) needs none.
        if (line_end < card_width)
            store(card.columns + line_end, blanks);
        in.consume_to(line + line_end + 1);
        return true;
    }
    DECK_AVX2 void keep_as_held() noexcept
    {
        held_raw[0] = read_raw[0];
        held_raw[1] = read_raw[1];
    }
    // The carets of the held card's line in columns 1-40, put back.
    DECK_AVX2 void restore_carets(card_image card) const noexcept
    {
        const std::uint64_t ends = line_end_mask(held_raw[0], held_raw[1]);
        const std::size_t line_end =
            ends != 0 ? static_cast<std::size_t>(std::countr_zero(ends)) : 2 * vector_size;
        alignas(vector_size) char raw[2 * vector_size];
        store(raw, held_raw[0]);
        store(raw + vector_size, held_raw[1]);
        for (std::size_t column = 0; column < std::min(line_end, caret_columns.last); ++column)
            if (raw[column] == caret)
                card.columns[column] = caret;
    }

  private:
    // Whether the first line end of the window's third vector, whose mask is third, is at
    // byte at of the window.
    template <std::size_t at> static constexpr bool first_line_end_at(std::uint32_t third) noexcept
    {
        const std::uint32_t end_bit = std::uint32_t{1} << (at - 2 * vector_size);
        return (third & ((end_bit << 1) - 1)) == end_bit;
    }
    DECK_AVX2 static __m256i load(const char* from) noexcept
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    DECK_AVX2 static void store(char* to, __m256i bytes) noexcept
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
    }
    DECK_AVX2 static __m256i constant(const vector_bytes& bytes) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.data()));
    }
    DECK_AVX2 std::uint32_t line_end_mask(__m256i bytes) const noexcept
    {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, constant(vectors->line_ends))));
    }
    DECK_AVX2 std::uint64_t line_end_mask(__m256i first, __m256i second) const noexcept
    {
        return line_end_mask(first) | std::uint64_t{line_end_mask(second)} << 32;
    }

    // Stores 64 bytes as columns 1-64 with the carets of columns 1-40 blanked.
    DECK_AVX2 void store_blanking_carets(char* columns, __m256i first, __m256i second) const noexcept
    {
        const __m256i carets_in_first = _mm256_cmpeq_epi8(first, constant(vectors->carets));
        const __m256i carets_in_second = _mm256_and_si256(
            _mm256_cmpeq_epi8(second, constant(vectors->carets)), constant(vectors->second_in_zone));
        store(columns, _mm256_blendv_epi8(first, constant(vectors->blanks), carets_in_first));
        store(columns + vector_size, _mm256_blendv_epi8(second, constant(vectors->blanks), carets_in_second));
    }
    // As store_blanking_carets, with every byte from line_end (below 64) on blanked too.
    DECK_AVX2 void store_blanking(char* columns, __m256i first, __m256i second, std::size_t line_end,
                                  __m256i blanks) const noexcept
    {
        // A byte stays when its place is before the line end and it is no caret of columns 1-40.
        const __m256i end = _mm256_set1_epi8(static_cast<char>(line_end));
        const __m256i keep_first =
            _mm256_andnot_si256(_mm256_cmpeq_epi8(first, constant(vectors->carets)),
                                _mm256_cmpgt_epi8(end, constant(vectors->first_places)));
        const __m256i keep_second =
            _mm256_andnot_si256(_mm256_and_si256(_mm256_cmpeq_epi8(second, constant(vectors->carets)),
                                                 constant(vectors->second_in_zone)),
                                _mm256_cmpgt_epi8(end, constant(vectors->second_places)));
        store(columns, _mm256_blendv_epi8(blanks, first, keep_first));
        store(columns + vector_size, _mm256_blendv_epi8(blanks, second, keep_second));
    }

    // The rest of a line longer than the window, from `from` on: 64 bytes a step while the
    // buffer holds them, then the stream's general skip.
    DECK_AVX2 bool skip_long_line(input_cursor& in, const char* from) const noexcept
    {
        const char* const last_step = in.data() + in.size() - 2 * vector_size;
        for (; from <= last_step; from += 2 * vector_size) {
            const std::uint64_t ends = line_end_mask(load(from), load(from + vector_size));
            if (ends != 0) {
                in.consume_to(from + std::countr_zero(ends) + 1);
                return true;
            }
        }
        in.consume_to(from);
        in.lend_stream(skip_rest_of_line);
        return in.error() == 0;
    }

    // Near the end of the buffered bytes: the general reader, then the carets blanked as the
    // window's are. The card holds no line end, so all its columns 1-40 count as the line's.
    DECK_AVX2 bool read_slow(input_cursor& in, card_image& card) noexcept
    {
        const bool read = in.lend_stream(read_card_slow, card.columns);
        read_raw[0] = load(card.columns);
        read_raw[1] = load(card.columns + vector_size);
        store_blanking_carets(card.columns, read_raw[0], read_raw[1]);
        return read;
    }
};

} // namespace

namespace {

// Decided before main, at start-up: a local static would need a guard, and the guard the C++
// runtime library, which the filter otherwise does without.
const bool avx2_chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && std::getenv("DECK_NO_AVX2") == nullptr;
}();

} // namespace

bool avx2_pass_chosen() noexcept
{
    return avx2_chosen;
}

// Everything the pass calls is inlined into it, so that the AVX2 reader can be.
__attribute__((target("avx2"), flatten)) void renumber_deck_avx2(input_stream& in, output_stream& out,
                                                                 bool overlay_mode) noexcept
{
    if (overlay_mode)
        run_pass<true, avx2_card_reader>(in, out);
    else
        run_pass<false, avx2_card_reader>(in, out);
}

#endif
