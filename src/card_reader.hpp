// SPDX-License-Identifier: MIT
// The card reader: the next line of the input as an 80-column card image, written once over
// the vector layer it is given.
#pragma once

#include "card_image.hpp"
#include "chunk.hpp"
#include "input.hpp"

#include <cstddef>
#include <optional>

namespace deck {

// The card reader over a vector layer, holding the chunks it compares with and stores: a pass
// makes one before its loop, so that they are made once and kept.
template <class chunks> class card_reader {
    // Columns 1-80 and the bytes just past them are in one window, so that a line end in
    // column 81 (or a CR there and the line end after it) needs no second look; the input's
    // padding ends a last line without a line end.
    static_assert(read_window > card_line_length && padding_byte == line_end &&
                  chunks_for<chunks::width>(card_width) * chunks::width <= read_window);
    // The rest of a long line is looked at this many bytes a step, whole chunks in a window.
    static constexpr std::size_t skip_step = read_window / chunks::width * chunks::width;

  public:
    // How far past column 80 read_card may store: the blanks stored from the line end of a
    // short line reach whole chunks round card_width past it.
    static constexpr std::size_t stores_past_card = chunks_for<chunks::width>(card_width) * chunks::width - 1;

    card_reader() noexcept
    {
        chunks::repeated(line_ends_, line_end);
        chunks::repeated(carets_, caret);
        chunks::repeated(blanks_, blank);
    }

    // Reads the line at `at` into card, padded with blanks or cut to 80 columns, and moves
    // at past it; its stores reach up to stores_past_card bytes past column 80. False at end
    // of input, or when the input failed (the stream's error() tells which).
    bool read_card(input_stream& in, read_position& at, card_ref& card) const noexcept
    {
        if (!at.has_window()) [[unlikely]] {
            at = in.next_window(at);
            if (!at.has_window())
                return false;
        }
        const char* const line = at.data();
        // Columns 1-80 are copied into place whatever the line holds. A caret past column 40,
        // or past the line end, only makes blank_carets look for nothing.
        const auto scan = chunks::template copy_and_scan<card_width, caret_columns.last>(line, card.columns,
                                                                                         line_ends_, carets_);
        card.may_hold_caret = scan.may_hold_mark;
        // Most lines of most decks are full: theirs is the path that runs straight on.
        std::size_t length = card_width;
        if (!scan.ends_just_past(line_end)) [[unlikely]] {
            length = scan.first_end();
            if (length < card_width) {
                // A short line: blanks from its end on.
                chunks::template fill<card_width>(card.columns + length, blanks_);
            } else if (line[card_width + 1] == line_end) {
                // Past column 80, settled in the same window: a CR and its line end, the way
                // a CR LF deck ends its full lines, in one look; anything else in the rest of
                // the window.
                length = card_width + 1;
            } else {
                length = card_width + chunks::template first_equal_before<read_window - card_width>(
                                          line + read_window, line_ends_);
                // Longer than the window: the rest of the line is skipped, never stored.
                if (length == read_window)
                    return skip_line(in, at, line + read_window);
            }
        }
        at = at.moved_to(line + length + 1);
        return true;
    }

    // Turns every caret in columns 1-40 into a blank. Most cards have none, and read_card
    // has said so.
    void blank_carets(card_ref card) const noexcept
    {
        static_assert(caret_columns.offset() == 0);
        if (card.may_hold_caret)
            chunks::template replace<caret_columns.last>(card.columns, carets_, blanks_);
    }

  private:
    // Moves at past the line end of a long line, looking from `from` on a step at a time
    // while the window lasts, then on through the stream, which is once a window at most.
    // False only when the input failed before the line end: the line then delivers no card.
    bool skip_line(input_stream& in, read_position& at, const char* from) const noexcept
    {
        at = at.moved_to(from);
        while (at.has_window()) {
            const char* const step = at.data();
            const std::size_t found = chunks::template first_equal<skip_step>(step, line_ends_);
            if (found < skip_step) {
                at = at.moved_to(step + found + 1);
                return true;
            }
            at = at.moved_to(step + skip_step);
        }
        const std::optional<read_position> past = in.past_line(at);
        if (past)
            at = *past;
        return past.has_value();
    }

    typename chunks::chunk line_ends_;
    typename chunks::chunk carets_;
    typename chunks::chunk blanks_;
};

} // namespace deck
