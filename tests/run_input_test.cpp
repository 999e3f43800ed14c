// SPDX-License-Identifier: MIT
// The built deck on each kind of standard input: pipes it enlarges, files it maps.
#include "child_deck.hpp"
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Larger than two of the windows deck maps at a time (2 MiB), so that lines cross from one to
// the next.
constexpr std::size_t several_windows = std::size_t{5} << 20;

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
    // A line longer than a window (2.5 MiB and a few bytes), starting and ending in the middle of one.
    const std::string long_line = card("LONG") + std::string((std::size_t{5} << 19) + 7, 'x') + "\n";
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
    if (deck_is_emulated())
        GTEST_SKIP() << "qemu-user does not deliver the bus error of a mapped file that shrank as the kernel "
                        "does: under qemu-s390x deck's handler never runs, under qemu-arm the retried load "
                        "never ends";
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

// Reading a file leaves it holding what it held: a hole of a file in memory (a memfd, as a
// file on tmpfs) stays a hole, as it would for read(), rather than getting a page of its own
// for every page of it a mapping touched.
TEST(DeckInput, SparseFileInMemoryKeepsItsHoles)
{
    constexpr off_t hole = off_t{64} << 20;
    const std::string head = card("FIRST");
    std::string tail = "\n";
    tail += card("LAST");
    const int file = ::memfd_create("deck-sparse", MFD_CLOEXEC);
    ASSERT_GE(file, 0) << "memfd_create: " << std::strerror(errno);
    ASSERT_TRUE(write_all(file, head));
    ASSERT_EQ(::pwrite(file, tail.data(), tail.size(), head.size() + hole),
              static_cast<ssize_t>(tail.size()));
    struct stat before {};
    ASSERT_EQ(::fstat(file, &before), 0);
    // The hole is a line of NULs: one card of 80 of them.
    const std::string deck = head + std::string(static_cast<std::size_t>(hole), '\0') + tail;
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        const int output = unlinked_temporary_file();
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, output);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(WIFEXITED(end.wait_status) && WEXITSTATUS(end.wait_status) == 0)
            << "wait status " << end.wait_status;
        std::string out(static_cast<std::size_t>(::lseek(output, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(output, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
        ::close(output);
        EXPECT_TRUE(same_bytes(out, reference_deck::renumbered(deck, overlay_mode)));
        struct stat after {};
        ASSERT_EQ(::fstat(file, &after), 0);
        EXPECT_EQ(after.st_blocks, before.st_blocks) << "blocks of the file before and after deck read it";
    }
    ::close(file);
}

// A bus error deck did not cause, sent while it reads a mapped file, ends it as it would any
// program: the guard over the window does not take it for the file shrinking.
TEST(DeckInput, BusErrorSentWhileReadingAFileEndsDeck)
{
    if (deck_is_emulated())
        GTEST_SKIP() << "the signal would reach the emulator, not deck";
    const int file = unlinked_temporary_file();
    ASSERT_GE(file, 0);
    ASSERT_TRUE(write_all(file, mixed_lines(std::size_t{12} << 20)));
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, ends[1]);
        ::close(ends[1]);
        char block[65536];
        // Its first output: deck has a window mapped, and stops in a write to the full pipe.
        EXPECT_GT(::read(ends[0], block, sizeof block), 0);
        EXPECT_TRUE(wait_until_asleep(pid));
        EXPECT_EQ(::kill(pid, SIGBUS), 0);
        while (::read(ends[0], block, sizeof block) > 0) {
        }
        ::close(ends[0]);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == SIGBUS)
            << "wait status " << end.wait_status;
    }
    ::close(file);
}

} // namespace
