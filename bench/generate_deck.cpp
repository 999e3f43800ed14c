// generate_deck: write a reproducible benchmark deck of a given size to standard output.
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

constexpr std::size_t card_width = 80;
constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
constexpr std::size_t entry_mark_offset = 39; // column 40
constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
constexpr std::size_t number_offset = 71; // columns 72-75

// Line kinds, in parts per 10,000 lines; the rest are plain 80-column cards.
constexpr std::uint64_t per_10000_discard = 100;
constexpr std::uint64_t per_10000_entry_run = 65; // runs average 1.55 cards: about 1% entry cards
constexpr std::uint64_t per_10000_empty = 50;
constexpr std::uint64_t per_10000_short = 300;
constexpr std::uint64_t per_10000_long = 100;
// Carets, independent of the kind.
constexpr std::uint64_t per_10000_caret_in_zone = 300;
constexpr std::uint64_t per_10000_caret_beyond = 200;
// Now and then a line longer than any read block, so skipping a line across refills is timed too.
constexpr std::uint64_t huge_line_every = 250'000;
constexpr std::size_t huge_line_min = 128 * 1024;
constexpr std::size_t huge_line_spread = 128 * 1024;
constexpr std::size_t long_line_spread = 120;

// Random card text comes from this pool: copying is far cheaper than drawing each byte.
constexpr std::size_t pool_size = 64 * 1024;
constexpr std::size_t pool_slack = 512;
// Punched-card characters, blanks the most common; no caret, no line end.
constexpr std::string_view pool_alphabet = "          ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=+-*/(),.'$ ";

constexpr std::size_t out_block = 8 * 1024 * 1024;

struct splitmix64 {
    std::uint64_t state;
    std::uint64_t next() noexcept
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) noexcept { return next() % bound; }
};

[[noreturn]] void usage()
{
    std::fputs("usage: generate_deck SEED SIZE\n"
               "  SIZE in bytes, or with a suffix K, M or G for KiB, MiB or GiB\n",
               stderr);
    std::exit(2);
}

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
    if (size > (UINT64_MAX >> shift))
        return false;
    size <<= shift;
    return true;
}

void write_all(const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            std::fprintf(stderr, "generate_deck: writing standard output: %s\n",
                         std::strerror(put < 0 ? errno : EIO));
            std::exit(EXIT_FAILURE);
        }
        data += put;
        count -= static_cast<std::size_t>(put);
    }
}

class deck_writer {
  public:
    deck_writer(std::uint64_t seed, std::uint64_t size) : random_{seed}, remaining_(size)
    {
        pool_.resize(pool_size + pool_slack);
        for (char& c : pool_)
            c = pool_alphabet[random_.below(pool_alphabet.size())];
        buffer_.reserve(out_block);
    }

    void run()
    {
        while (remaining_ > 0)
            write_line();
        write_all(buffer_.data(), buffer_.size());
    }

  private:
    void write_line()
    {
        std::size_t length = card_width;
        std::string_view mark;
        std::size_t mark_offset = 0;

        if (pending_entries_ > 0) {
            --pending_entries_;
            mark = overlay_entry_mark;
            mark_offset = entry_mark_offset;
        } else if (++lines_since_huge_ == huge_line_every) {
            lines_since_huge_ = 0;
            length = huge_line_min + random_.below(huge_line_spread);
        } else {
            std::uint64_t kind = random_.below(10'000);
            if (kind < per_10000_discard) {
                mark = discard_patterns[kind & 1];
            } else if ((kind -= per_10000_discard) < per_10000_entry_run) {
                // Runs of one, two or three entry cards in a row, 60:25:15.
                const std::uint64_t run = random_.below(20);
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

        // The last line is cut so that the deck is exactly the size asked for.
        if (length + 1 > remaining_)
            length = static_cast<std::size_t>(remaining_ - 1);
        if (buffer_.size() + length + 1 > out_block) {
            write_all(buffer_.data(), buffer_.size());
            buffer_.clear();
        }
        const std::size_t start = buffer_.size();
        buffer_.resize(start + length + 1);
        char* line = buffer_.data() + start;
        fill_text(line, length);

        if (!mark.empty() && length > mark_offset)
            std::memcpy(line + mark_offset, mark.data(), std::min(mark.size(), length - mark_offset));
        if (length >= card_width)
            put_old_number(line + number_offset);
        add_carets(line, length);
        line[length] = '\n';
        remaining_ -= length + 1;
        ++line_number_;
    }

    void fill_text(char* dest, std::size_t length)
    {
        while (length > 0) {
            const std::size_t piece = std::min(length, pool_slack);
            std::memcpy(dest, pool_.data() + random_.below(pool_size), piece);
            dest += piece;
            length -= piece;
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
            const std::size_t column = random_.below(40);
            if (column < length)
                line[column] = '^';
        }
        if (random_.below(10'000) < per_10000_caret_beyond) {
            const std::size_t column = 40 + random_.below(40);
            if (column < length)
                line[column] = '^';
        }
    }

    splitmix64 random_;
    std::uint64_t remaining_;
    std::uint64_t line_number_ = 1;
    std::uint64_t lines_since_huge_ = 0;
    unsigned pending_entries_ = 0;
    std::vector<char> pool_;
    std::vector<char> buffer_;
};

} // namespace

int main(int argc, char* argv[])
{
    std::uint64_t seed = 0;
    std::uint64_t size = 0;
    std::string_view rest;
    if (argc != 3 || !parse_number(argv[1], seed, rest) || !rest.empty() || !parse_size(argv[2], size))
        usage();
    deck_writer(seed, size).run();
    return EXIT_SUCCESS;
}
