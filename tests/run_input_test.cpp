// SPDX-License-Identifier: MIT
// The built deck on each kind of standard input: pipes it enlarges, files it maps.
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Larger than the window deck maps at a time (1 MiB), so that lines cross from one to the next.
constexpr std::size_t several_windows = std::size_t{3} << 20;

std::string mixed_lines(std::size_t size)
{
    std::string deck;
    for (int i = 0; deck.size() < size; ++i)
        deck += mixed_line(i);
    return deck;
}

TEST(DeckInput, EnlargesAnInputPipe)
{
    constexpr int wanted = 1 << 20;
    int seen = 0;
    const deck_outcome result =
        run_deck({.argv = args{"deck"}, .input_as = input_kind::streamed, .write_input = [&seen](int fd) {
                      write_all(fd, card("ONE"));
                      // deck waits for the end of its input, so it is still running; it asks
                      // at start-up, which may come after this first look.
                      for (int looks = 0; looks < 5000 && seen < wanted; ++looks) {
                          seen = ::fcntl(fd, F_GETPIPE_SZ);
                          if (seen < wanted)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                  }});
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    EXPECT_TRUE(same_bytes(result.out, out("ONE", "    ", 1)));
    EXPECT_EQ(seen, wanted);
}

// A file is read from its offset to its end, whichever window each byte falls in, and left
// at its end as read() leaves it.
TEST(DeckInput, FileFromItsOffsetToItsEnd)
{
    const std::string mixed = mixed_lines(several_windows);
    // A line longer than a window, starting and ending in the middle of one.
    const std::string long_line = card("LONG") + std::string((std::size_t{3} << 19) + 7, 'x') + "\n";
    const std::string long_deck = card("FIRST") + long_line + card("LAST");
    struct row {
        std::string name;
        std::string deck;
        std::size_t offset;
    };
    const std::vector<row> rows = {
        {"several windows", mixed, 0},
        {"from an offset inside a page", mixed, 5000},
        {"from an offset inside a line, on a page boundary", mixed, 4096},
        {"from the last byte", mixed, mixed.size() - 1},
        {"a line longer than a window", long_deck, 0},
        {"one card", card("ONLY"), 0},
    };
    for (const row& r : rows) {
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(r.name + (overlay_mode ? ", overlay mode" : ""));
            const deck_outcome result = run_deck({.argv = overlay_mode ? args{"deck", "-s"} : args{"deck"},
                                                  .input = r.deck,
                                                  .input_offset = r.offset});
            EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(
                                                   std::string_view(r.deck).substr(r.offset), overlay_mode)));
            EXPECT_EQ(result.input_offset_after, static_cast<long long>(r.deck.size()));
        }
    }
}

// A file that loses its tail while deck reads it is a failed read, as a read() that failed
// there would be: the cards before the line the loss begins in are written, but for the one
// held when the failure showed.
TEST(DeckInput, FileTruncatedWhileReadFailsTheRead)
{
    // Lines of one length, 12 MiB in all.
    const std::size_t line_length = card("CARD").size();
    std::string deck;
    for (int i = 1; deck.size() < (std::size_t{12} << 20); ++i)
        deck += card(label("CARD ", i));
    // deck cannot have read past the first 2 MiB when the test truncates its input: it has
    // written no more than what fills its output buffer (256 KiB), the pipe it writes to (1 MiB at
    // most) and the one read of the test.
    const std::vector<std::pair<std::string, std::size_t>> rows = {
        {"to a page boundary inside a line", std::size_t{8} << 20},
        {"inside a page, at a line start", std::size_t{81} * 60000},
        {"inside the last page", deck.size() - 30},
    };
    for (const auto& [name, kept_size] : rows) {
        const std::size_t size = kept_size;
        const std::size_t lines_kept =
            static_cast<std::size_t>(std::count(deck.begin(), deck.begin() + size, '\n'));
        // The last of them is the card held when the failure showed.
        const std::string cards_written = deck.substr(0, (lines_kept - 1) * line_length);
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(name + (overlay_mode ? ", overlay mode" : ""));
            const deck_outcome result = run_deck({.argv = overlay_mode ? args{"deck", "-s"} : args{"deck"},
                                                  .input = deck,
                                                  .output_to = output_kind::pipe,
                                                  .on_first_output = [size](int fd) {
                                                      if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
                                                          ADD_FAILURE() << "ftruncate failed";
                                                  }});
            EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
            EXPECT_EQ(result.err, "deck: reading standard input: Input/output error\n");
            EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(cards_written, overlay_mode)));
        }
    }
}

} // namespace
