// SPDX-License-Identifier: MIT
// The card reader: the next line of the input as an 80-column card image.
#pragma once

#include "card_image.hpp"
#include "chunk.hpp"
#include "stream.hpp"

// How far read_card looks at once: columns 1-80 and the bytes just past them, so that a
// line end in column 81 (or a CR there and the line end after it) needs no second look.
inline constexpr std::size_t read_window = card_width + chunk_size;
static_assert(read_window > card_line_length && card_width % chunk_size == 0);

// How far past column 80 a card reader may store.
inline constexpr std::size_t card_store_overrun = read_window;

// The general reader behind read_card, for the card at columns: lines near the end of
// the buffered input, and refills. False at end of input, or when the input failed.
bool read_card_slow(input_stream& in, char* columns) noexcept;
// Drops the rest of an overlong line, through its line end, without storing any of it.
// False when the input ends first. A line whose end was never read for a failure of the
// input delivers no card: the reader's caller then sees in.error().
bool skip_rest_of_line(input_stream& in) noexcept;

// Reads the next line into card, padded with blanks or cut to 80 columns. Stores may
// reach up to card_store_overrun bytes past column 80. False at end of input, or when
// the input failed (the stream's error() tells which).
inline bool read_card(input_cursor& in, card_image& card) noexcept
{
    if (!in.window()) {
        // The general path does not look for carets: blank_carets will.
        card.may_hold_caret = true;
        return in.lend_stream(read_card_slow, card.columns);
    }
    const char* const line = in.data();
    const chunks::chunk line_end_byte = chunks::repeated('\n');
    const chunks::chunk caret_byte = chunks::repeated(caret);
    // Columns 1-80 are copied into place whatever the line holds; one mask over the
    // chunks then tells whether the line ended inside them.
    chunks::mask any_end = chunks::none();
    chunks::mask any_caret = chunks::none();
    for (std::size_t at = 0; at < card_width; at += chunk_size) {
        const chunks::chunk bytes = chunks::load(line + at);
        chunks::store(card.columns + at, bytes);
        any_end = chunks::either(any_end, chunks::equal(bytes, line_end_byte));
        // The chunks over columns 1-40 and a little past: a caret past column 40, or
        // past the line end, only makes blank_carets look for nothing.
        if (at < caret_columns.last)
            any_caret = chunks::either(any_caret, chunks::equal(bytes, caret_byte));
    }
    card.may_hold_caret = chunks::any(any_caret);
    std::size_t line_end = card_width;
    if (chunks::any(any_end)) {
        // A short line: find where it ended, then blank the columns after it.
        line_end = chunks::first_equal<card_width / chunk_size>(line, '\n');
        // Stores from the line end on always cover the rest of the card; what they put
        // past column 80 stays within card_store_overrun.
        const chunks::chunk blanks = chunks::repeated(' ');
        for (std::size_t at = 0; at < card_width; at += chunk_size)
            chunks::store(card.columns + line_end + at, blanks);
    } else if (line[card_width] != '\n') [[unlikely]] {
        // Past column 80: a CR and its line end, or more, are settled in the same window.
        const chunks::mask past = chunks::equal(chunks::load(line + card_width), line_end_byte);
        if (!chunks::any(past)) {
            // Longer than the window: the rest of the line is skipped, never stored.
            in.consume_to(line + read_window);
            in.lend_stream(skip_rest_of_line);
            return in.error() == 0;
        }
        line_end += chunks::first_set(past);
    }
    in.consume_to(line + line_end + 1);
    return true;
}

// read_card as the card slots of the pass take a reader. It leaves the carets for
// blank_carets, so it has nothing to give back to the card held at the end of input.
struct chunk_card_reader {
    static bool read(input_cursor& in, card_image& card) noexcept { return read_card(in, card); }
    // The card last read is now the held card.
    static void keep_as_held() noexcept {}
    // Gives the held card back what the reader changed in it, before it is written as the last.
    static void restore_carets(card_image /*card*/) noexcept {}
};
