// SPDX-License-Identifier: MIT
// generate_deck: write a reproducible benchmark deck of a given size to standard output.
#include "reference_deck.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using reference_deck::discard_patterns;
using reference_deck::overlay_entry_mark;
constexpr std::size_t card_width = reference_deck::card_columns;
constexpr std::size_t entry_mark_offset = reference_deck::entry_mark_columns.offset();
constexpr std::size_t branch_offset = reference_deck::branch_columns.offset();
constexpr std::size_t number_offset = reference_deck::number_columns.offset();
// The last caret column counted from 1 is also the zero-based index just past the zone, so it
// serves both as an exclusive bound for columns inside and as the first index beyond.
constexpr std::size_t caret_zone = reference_deck::caret_columns.last;

// Line kinds, in parts per 10,000 lines; the rest are plain 80-column cards.
constexpr std::uint64_t per_10000_discard = 100;
constexpr std::uint64_t per_10000_entry_run = 65; // runs average 1.55 cards: about 1% entry cards
constexpr std::uint64_t per_10000_empty = 50;
constexpr std::uint64_t per_10000_short = 300;
constexpr std::uint64_t per_10000_long = 100;
// Carets, independent of the kind.
constexpr std::uint64_t per_10000_caret_in_zone = 300;
constexpr std::uint64_t per_10000_caret_beyond = 200;
// The trimmed shape: source text as an editor saves it, in columns 1-71 with trailing blanks
// stripped; blank lines, indentation in steps of four, and text of 1 to 54 columns after it.
constexpr std::size_t trimmed_width = reference_deck::branch_columns.last;
constexpr std::uint64_t per_10000_blank_source = 800;
constexpr std::uint64_t indent_steps = 4;
constexpr std::size_t indent_step = 4;
// The deepest indent is 12, so indented text reaches column 66 at most and stays within
// trimmed_width.
constexpr std::size_t source_text_spread = 54;
constexpr std::size_t discard_text_spread = 30;
// Now and then a line longer than any read block, so skipping a line across refills is timed too.
constexpr std::uint64_t huge_line_every = 250'000;
constexpr std::size_t huge_line_min = 128 * 1024;
constexpr std::size_t huge_line_spread = 128 * 1024;
constexpr std::size_t long_line_spread = 120;

// Random card text comes from this pool: copying is far cheaper than drawing each byte.
constexpr std::size_t pool_size = 64 * 1024;
// The longest piece copied in one go. The pool is this much longer than pool_size, so a copy
// starting at the last drawable index, 65,535, still ends inside it.
constexpr std::size_t pool_slack = 512;
// Punched-card characters, blanks the most common; no caret, no line end.
constexpr std::string_view pool_alphabet = "          ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=+-*/(),.'$ ";

// Must exceed the longest huge line, just under 256 KiB, and its line end, so that any line fits
// once the buffer has been flushed.
constexpr std::size_t out_block = 8 * 1024 * 1024;

// SplitMix64: the state steps by a fixed odd constant and the output is a mix of it, so any seed
// works, zero included. A deck depends on the exact sequence of draws: one draw added or dropped
// anywhere changes everything after it.
struct splitmix64 {
    std::uint64_t state;
    std::uint64_t next() noexcept
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1; bound must not be zero. The modulo's bias is negligible for bounds as
    // small as those used here.
    std::uint64_t below(std::uint64_t bound) noexcept { return next() % bound; }
};

[[noreturn]] void usage()
{
    std::fputs("usage: generate_deck [--padded | --trimmed] [--crlf] SEED SIZE\n"
               "  SIZE in bytes, or with a suffix K, M or G for KiB, MiB or GiB\n"
               "  the default deck is mostly 80-column cards with short, long and empty lines;\n"
               "  --padded makes every line 80 columns, --trimmed makes it source text in\n"
               "  columns 1-71 without trailing blanks, and --crlf ends every line with CR LF\n",
               stderr);
    std::exit(2);
}

enum class deck_shape { mix, padded, trimmed };

// Takes decimal digits from the front of text and leaves what follows in rest: "12K" gives 12 and
// "K". A sign, a leading blank or a value beyond 64 bits fails, and the caller decides whether a
// rest is allowed.
bool parse_number(std::string_view text, std::uint64_t& value, std::string_view& rest)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{})
        return false;
    rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool parse_size(std::string_view text, std::uint64_t& size)
{
    std::string_view suffix;
    if (!parse_number(text, size, suffix))
        return false;
    unsigned shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M")
        shift = 20;
    else if (suffix == "G")
        shift = 30;
    else if (!suffix.empty())
        return false;
    // Checked before shifting, because a left shift would silently drop the high bits. With G the
    // largest count that passes is 2^34 - 1.
    if (size > (UINT64_MAX >> shift))
        return false;
    size <<= shift;
    return true;
}

// A write to a pipe may take only part of the data, so it loops until everything is out. An
// interrupted call is retried, and any other failure ends the program.
void write_all(const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            std::fprintf(stderr, "generate_deck: writing standard output: %s\n",
                         std::strerror(put < 0 ? errno : EIO));
            std::exit(EXIT_FAILURE);
        }
        data += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Builds the deck line by line in buffer_. Each line goes through start_line, which may shorten it
// and hands out its place, then the text, mark and caret steps, then finish_line, which closes it
// and charges it to remaining_. Only one line may be open at a time, since start_ remembers just
// the current one.
class deck_writer {
  public:
    deck_writer(std::uint64_t seed, std::uint64_t size, deck_shape shape, bool crlf)
        : random_{seed}, remaining_(size), shape_(shape), line_end_(crlf ? "\r\n" : "\n")
    {
        // Filling the pool takes one draw per byte before the first line is made, so changing
        // either pool constant or the alphabet changes the deck of every seed.
        pool_.resize(pool_size + pool_slack);
        for (char& c : pool_)
            c = pool_alphabet[random_.below(pool_alphabet.size())];
        buffer_.reserve(out_block);
    }

    void run()
    {
        // Ends because each line costs at least its line end, and reaches exactly zero because
        // start_line never lets a line exceed what remains. A size of 0 writes nothing.
        while (remaining_ > 0) {
            if (shape_ == deck_shape::trimmed)
                write_trimmed_line();
            else
                write_line();
        }
        write_all(buffer_.data(), buffer_.size());
    }

  private:
    void write_line()
    {
        std::size_t length = card_width;
        std::string_view mark;
        std::size_t mark_offset = 0;

        // A run begun by an earlier line is finished before anything else is drawn, so its entry
        // cards stay adjacent. These follow-on cards do not count towards the next huge line.
        if (pending_entries_ > 0) {
            --pending_entries_;
            mark = overlay_entry_mark;
            mark_offset = entry_mark_offset;
        } else if (++lines_since_huge_ == huge_line_every) {
            lines_since_huge_ = 0;
            length = huge_line_min + random_.below(huge_line_spread);
        } else {
            // One draw picks the kind: each failed test subtracts its band, so the next compares
            // from zero. A draw of 230 becomes 130, then 65, then 15, which is below 300: a short
            // line. From 615 up the card keeps its 80 columns.
            std::uint64_t kind = random_.below(10'000);
            if (kind < per_10000_discard) {
                mark = discard_patterns[kind % discard_patterns.size()];
            } else if ((kind -= per_10000_discard) < per_10000_entry_run) {
                // Runs of one, two or three entry cards in a row, 60:25:15.
                const std::uint64_t run = random_.below(20);
                // Counts the entry cards still to follow this one: 0-11 gives none, 12-16 one,
                // 17-19 two.
                pending_entries_ = run < 12 ? 0 : run < 17 ? 1 : 2;
                mark = overlay_entry_mark;
                mark_offset = entry_mark_offset;
            } else if ((kind -= per_10000_entry_run) < per_10000_empty) {
                length = 0;
            } else if ((kind -= per_10000_empty) < per_10000_short) {
                length = 1 + random_.below(card_width - 1);
            } else if ((kind -= per_10000_short) < per_10000_long) {
                length = card_width + 1 + random_.below(long_line_spread);
            }
        }

        // Applied after the kind is chosen, so a padded deck keeps its discard and entry cards
        // while empty, short, long and huge lines become 80 columns.
        if (shape_ == deck_shape::padded)
            length = card_width;
        // start_line takes length by reference and may cut it, so everything below must use the
        // value it leaves.
        char* line = start_line(length);
        fill_text(line, length);

        // The first test also keeps length - mark_offset from wrapping below zero on a short line;
        // a mark that only partly fits is clipped.
        if (!mark.empty() && length > mark_offset)
            std::memcpy(line + mark_offset, mark.data(), std::min(mark.size(), length - mark_offset));
        if (length >= card_width)
            put_old_number(line + number_offset);
        // Carets come last, so they can land on the mark or the number as well as on the text.
        add_carets(line, length);
        finish_line(line, length);
    }

    void write_trimmed_line()
    {
        std::size_t length = 0;
        std::string_view mark;
        std::size_t mark_offset = 0;
        std::size_t text_from = 0;

        if (pending_entries_ > 0) {
            --pending_entries_;
            mark = overlay_entry_mark;
            mark_offset = entry_mark_offset;
            length = trimmed_width;
        } else {
            // The same banding as in write_line: 0-99 discard, 100-164 entry run, 165-964 blank,
            // the rest indented text.
            std::uint64_t kind = random_.below(10'000);
            if (kind < per_10000_discard) {
                mark = discard_patterns[kind % discard_patterns.size()];
                length = mark.size() + random_.below(discard_text_spread);
            } else if ((kind -= per_10000_discard) < per_10000_entry_run) {
                const std::uint64_t run = random_.below(20);
                pending_entries_ = run < 12 ? 0 : run < 17 ? 1 : 2;
                mark = overlay_entry_mark;
                mark_offset = entry_mark_offset;
                length = trimmed_width;
            } else if ((kind -= per_10000_entry_run) >= per_10000_blank_source) {
                text_from = indent_step * random_.below(indent_steps);
                length = text_from + 1 + random_.below(source_text_spread);
            }
        }

        char* line = start_line(length);
        // The last line may have been cut to fit.
        text_from = std::min(text_from, length);
        std::memset(line, ' ', text_from);
        fill_text(line + text_from, length - text_from);
        if (!mark.empty() && length > mark_offset)
            std::memcpy(line + mark_offset, mark.data(), std::min(mark.size(), length - mark_offset));
        // Before the branch, so that no caret overwrites it, and before the trimming, so that a
        // caret among trailing blanks keeps the line that long.
        add_carets(line, length);
        // Entry cards carry a branch of their own; every line loses its trailing blanks.
        if (mark == overlay_entry_mark && length == trimmed_width)
            put_branch(line + branch_offset);
        // Pool text can end in blanks or be nothing else, so a line may shrink, even to empty. If
        // the last line shrinks, bytes remain and run() makes another.
        while (length > 0 && line[length - 1] == ' ')
            --length;
        finish_line(line, length);
    }

    // Room for a line of length columns and its line end, cut so that the deck ends at
    // exactly the size asked for.
    char* start_line(std::size_t& length)
    {
        // With 50 bytes left and LF ends, an 80-column line is cut to 49. With CR LF and a single
        // byte left, the line end falls back to LF and the line is empty.
        if (length + line_end_.size() > remaining_) {
            if (remaining_ < line_end_.size())
                line_end_ = "\n";
            length = static_cast<std::size_t>(remaining_ - line_end_.size());
        }
        if (buffer_.size() + length + line_end_.size() > out_block) {
            write_all(buffer_.data(), buffer_.size());
            buffer_.clear();
        }
        // Kept as an index for finish_line. The pointer is taken only after the resize, which
        // could otherwise move the bytes.
        start_ = buffer_.size();
        buffer_.resize(start_ + length + line_end_.size());
        return buffer_.data() + start_;
    }

    void finish_line(char* line, std::size_t length)
    {
        std::memcpy(line + length, line_end_.data(), line_end_.size());
        // Drops the room that trimming left unused, so the next line starts right after this line
        // end.
        buffer_.resize(start_ + length + line_end_.size());
        remaining_ -= length + line_end_.size();
        ++line_number_;
    }

    void fill_text(char* dest, std::size_t length)
    {
        while (length > 0) {
            // Each piece costs one draw: an 80-column card takes one, a line of 1,300 columns
            // three, of 512, 512 and 276.
            const std::size_t piece = std::min(length, pool_slack);
            std::memcpy(dest, pool_.data() + random_.below(pool_size), piece);
            dest += piece;
            length -= piece;
        }
    }

    // B and three digits of the line number, so that a branch moved by -s is told apart.
    void put_branch(char* dest) const noexcept
    {
        dest[0] = 'B';
        std::uint64_t value = line_number_ % 1000;
        for (int at = 3; at >= 1; --at) {
            dest[at] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }

    // The sequence numbers of the deck before it was renumbered; the filter never reads them.
    void put_old_number(char* dest) const noexcept
    {
        std::uint64_t value = line_number_ % 10'000;
        for (int at = 3; at >= 0; --at) {
            dest[at] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }

    void add_carets(char* line, std::size_t length)
    {
        if (random_.below(10'000) < per_10000_caret_in_zone) {
            // A column past the end of the line places nothing, so short lines carry fewer carets
            // than the rates suggest. Both draws are separate, and a line can get one caret in
            // each part.
            const std::size_t column = random_.below(caret_zone);
            if (column < length)
                line[column] = '^';
        }
        if (random_.below(10'000) < per_10000_caret_beyond) {
            const std::size_t column = caret_zone + random_.below(card_width - caret_zone);
            if (column < length)
                line[column] = '^';
        }
    }

    splitmix64 random_;
    std::uint64_t remaining_;
    deck_shape shape_;
    // Views a string literal, and can change from CR LF to LF on the deck's last line.
    std::string_view line_end_;
    std::size_t start_ = 0;
    std::uint64_t line_number_ = 1;
    std::uint64_t lines_since_huge_ = 0;
    unsigned pending_entries_ = 0;
    std::vector<char> pool_;
    std::vector<char> buffer_;
};

} // namespace

int main(int argc, char* argv[])
{
    deck_shape shape = deck_shape::mix;
    bool crlf = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        const std::string_view option = argv[arg];
        // Requiring mix refuses a second shape option, even the same one repeated.
        if (option == "--padded" && shape == deck_shape::mix)
            shape = deck_shape::padded;
        else if (option == "--trimmed" && shape == deck_shape::mix)
            shape = deck_shape::trimmed;
        else if (option == "--crlf")
            crlf = true;
        else
            usage();
    }
    std::uint64_t seed = 0;
    std::uint64_t size = 0;
    std::string_view rest;
    // The count is tested first, so argv is read only when both arguments exist. The seed must be
    // digits to its end.
    if (argc - arg != 2 || !parse_number(argv[arg], seed, rest) || !rest.empty() ||
        !parse_size(argv[arg + 1], size))
        usage();
    deck_writer(seed, size, shape, crlf).run();
    return EXIT_SUCCESS;
}
