// SPDX-License-Identifier: MIT
// The card reader: the next line of the input as an 80-column card image.
#pragma once

#include "card_image.hpp"
#include "chunk.hpp"
#include "input_cursor.hpp"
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
    if (!in.window()) [[unlikely]] {
        // The general path does not look for carets: blank_carets will.
        card.may_hold_caret = true;
        return in.lend_stream(read_card_slow, card.columns);
    }
    const char* const line = in.data();
    // Columns 1-80 are copied into place whatever the line holds. A caret past column 40,
    // or past the line end, only makes blank_carets look for nothing.
    const copy_scan scan =
        chunks::copy_and_scan<card_width / chunk_size, caret_columns.last>(line, card.columns, '\n', caret);
    card.may_hold_caret = scan.may_hold_mark;
    std::size_t line_end = card_width;
    if (scan.any_end) {
        // A short line: find where it ended, then blank the columns after it.
        line_end = chunks::first_equal<card_width / chunk_size>(line, '\n');
        // Stores from the line end on always cover the rest of the card; what they put
        // past column 80 stays within card_store_overrun.
        const chunks::chunk blanks = chunks::repeated(' ');
        for (std::size_t at = 0; at < card_width; at += chunk_size)
            chunks::store(card.columns + line_end + at, blanks);
    } else if (line[card_width] != '\n') [[unlikely]] {
        // Past column 80, settled in the same window: a CR and its line end, the way a
        // CR LF deck ends its full lines, in one look; anything else in a chunk.
        if (line[card_width + 1] == '\n') {
            line_end = card_width + 1;
        } else {
            const chunks::mask past = chunks::equal(chunks::load(line + card_width), chunks::repeated('\n'));
            if (!chunks::any(past)) {
                // Longer than the window: the rest of the line is skipped, never stored.
                in.consume_to(line + read_window);
                in.lend_stream(skip_rest_of_line);
                return in.error() == 0;
            }
            line_end += chunks::first_set(past);
        }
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
