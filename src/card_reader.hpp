// SPDX-License-Identifier: MIT
// The card reader: the next line of the input as an 80-column card image, written once over
// the vector layer it is given.
#pragma once

#include "card_image.hpp"
#include "chunk.hpp"
#include "stream.hpp"

#include <cstddef>
#include <cstdint>

namespace deck {

// How far read_card looks at once: columns 1-80 and the bytes just past them, so that a
// line end in column 81 (or a CR there and the line end after it) needs no second look.
inline constexpr std::size_t read_window = card_width + 16;
static_assert(read_window > card_line_length);

// How far past column 80 a card reader may store: the blanks stored from the line end of a
// short line reach a whole widest chunk round card_width past it.
inline constexpr std::size_t card_store_overrun = read_window;
static_assert(card_width - 1 + chunks_for<32>(card_width) * 32 <= card_width + card_store_overrun);

// The last bytes of the input, fewer than a window, with line ends after them so that
// read_card can take its window there too: a last line without a line end then ends where
// the input does.
struct input_tail {
    char bytes[2 * read_window];
};

// Where a cursor reads, handed over whole by the functions that move it to other bytes.
struct read_position {
    const char* data;
    // The last place from which a window of read_window bytes is buffered, as a number:
    // with fewer bytes buffered it lies before them.
    std::uintptr_t window_end;
    bool in_tail;
};

// An input stream's read position, copied out so that a hot loop can keep it in registers
// while it stores through char pointers, which the compiler must assume reach the stream.
// The cursor's address never leaves the loop: the functions that work on the stream itself
// take the position and give back a new one.
class input_cursor {
  public:
    input_cursor(input_stream& in, input_tail& tail) noexcept
        : in_(in), tail_(tail), at_{in.data(), window_end_of(in.data(), in.size()), false}
    {
    }
    input_cursor(const input_cursor&) = delete;
    input_cursor& operator=(const input_cursor&) = delete;
    ~input_cursor()
    {
        if (!at_.in_tail)
            in_.consume_to(at_.data);
    }

    const char* data() const noexcept { return at_.data; }
    // Whether read_window bytes are buffered from data() on.
    bool window() const noexcept { return reinterpret_cast<std::uintptr_t>(at_.data) <= at_.window_end; }
    void consume_to(const char* next) noexcept
    {
        at_.data = next;
        // The address may lie past the buffer: a prefetch there does no harm, but a pointer
        // formed there would be undefined, so the address is worked out as a number.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(next) + prefetch_distance;
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        __builtin_prefetch(reinterpret_cast<const char*>(ahead));
    }
    // Brings a window into the buffer; at the end of the input, the input's last bytes in
    // the tail, and after a failed read the lines it read whole. False when no such byte is
    // left (the stream's error() tells whether the input failed).
    bool refill_window() noexcept
    {
        at_ = next_window(in_, at_, tail_);
        return window();
    }
    // Drops the rest of an overlong line from `from` on, through its line end. False only
    // when the input failed before the line end: the line then delivers no card.
    bool skip_line(const char* from) noexcept
    {
        at_ = past_line(in_, from);
        return in_.error() == 0;
    }

    static std::uintptr_t window_end_of(const char* data, std::size_t size) noexcept
    {
        return reinterpret_cast<std::uintptr_t>(data) + size - read_window;
    }

  private:
    // A page ahead, so that the first touch of each page of a mapped file does not wait for
    // memory.
    static constexpr std::size_t prefetch_distance = 4096;

    static read_position next_window(input_stream& in, read_position at, input_tail& tail) noexcept;
    static read_position past_line(input_stream& in, const char* from) noexcept;

    input_stream& in_;
    input_tail& tail_;
    read_position at_;
};

// The card reader over a vector layer, holding the chunks it compares with and stores: a pass
// makes one before its loop, so that they are made once and kept.
template <class chunks> class card_reader {
  public:
    card_reader() noexcept
    {
        chunks::repeated(line_ends_, line_end);
        chunks::repeated(carets_, caret);
        chunks::repeated(blanks_, blank);
    }

    // Reads the next line into card, padded with blanks or cut to 80 columns. Stores may
    // reach up to card_store_overrun bytes past column 80. False at end of input, or when the
    // input failed (the stream's error() tells which).
    bool read_card(input_cursor& in, card_image& card) const noexcept
    {
        if (!in.window() && !in.refill_window()) [[unlikely]]
            return false;
        const char* const line = in.data();
        // Columns 1-80 are copied into place whatever the line holds. A caret past column 40,
        // or past the line end, only makes blank_carets look for nothing.
        const auto scan = chunks::template copy_and_scan<card_width, caret_columns.last>(line, card.columns,
                                                                                         line_ends_, carets_);
        card.may_hold_caret = scan.may_hold_mark;
        std::size_t length = scan.first_end();
        if (length < card_width) {
            // A short line: blanks from its end on.
            chunks::template fill<card_width>(card.columns + length, blanks_);
        } else if (length = card_width; line[card_width] != line_end) [[unlikely]] {
            // (The length said again: known to the compiler, it takes no register.)
            // Past column 80, settled in the same window: a CR and its line end, the way a CR
            // LF deck ends its full lines, in one look; anything else in the rest of the window.
            if (line[card_width + 1] == line_end) {
                length = card_width + 1;
            } else {
                length +=
                    chunks::template first_equal<read_window - card_width>(line + card_width, line_ends_);
                // Longer than the window: the rest of the line is skipped, never stored.
                if (length == read_window)
                    return in.skip_line(line + read_window);
            }
        }
        in.consume_to(line + length + 1);
        return true;
    }

    // Turns every caret in columns 1-40 into a blank. Most cards have none, and read_card
    // has said so.
    void blank_carets(card_image card) const noexcept
    {
        static_assert(caret_columns.offset() == 0);
        if (card.may_hold_caret)
            chunks::template replace<caret_columns.last>(card.columns, carets_, blanks_);
    }

  private:
    typename chunks::chunk line_ends_;
    typename chunks::chunk carets_;
    typename chunks::chunk blanks_;
};

} // namespace deck
