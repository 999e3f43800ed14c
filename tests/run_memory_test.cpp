// SPDX-License-Identifier: MIT
// The built deck keeps to constant memory, whatever the length of a line or of the deck.
#include "child_deck.hpp"
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DECK_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECK_TESTS_SANITIZED 1
#endif
#endif

namespace {

constexpr long rss_limit_kib = 8 * 1024;
// What deck itself holds, its buffers and its heap and stack: the file pages it maps are the
// page cache's, whoever reads them.
[[maybe_unused]] constexpr long own_memory_limit_kib = 1024;

// Runs deck, or program, with its input written, piece by piece, into a pipe while it reads.
deck_outcome run_streaming(const args& argv, std::function<void(int)> write_input, std::string program = {})
{
    return run_deck({.argv = argv,
                     .input_as = input_kind::streamed,
                     .write_input = std::move(write_input),
                     .program = std::move(program)});
}

// Writes the first count mixed lines to fd, 64 KiB at a time.
void write_mixed_lines(int fd, int count)
{
    std::string batch;
    for (int i = 0; i < count; ++i) {
        batch += mixed_line(i);
        if (batch.size() >= (std::size_t{1} << 16) || i + 1 == count) {
            if (!write_all(fd, batch))
                return;
            batch.clear();
        }
    }
}

// The peak of a run over a one-card deck: what the process costs before any deck is read.
// Taken before the test builds anything large, which a forked child would count as its own.
long baseline_rss_kib()
{
    const deck_outcome small = run_streaming({"deck"}, [](int fd) { write_all(fd, card("ONE")); });
    EXPECT_TRUE(small.exited_with(0)) << small.describe_status();
    return small.peak_rss_kib;
}

void expect_small_peak(const deck_outcome& run, long baseline_kib)
{
    ::testing::Test::RecordProperty("peak_rss_kib", static_cast<int>(run.peak_rss_kib));
    ::testing::Test::RecordProperty("baseline_rss_kib", static_cast<int>(baseline_kib));
    // The sanitizer runtime alone takes more than the limit, and so does an emulator running
    // deck: there only the growth counts.
    EXPECT_LT(run.peak_rss_kib - baseline_kib, rss_limit_kib) << "baseline " << baseline_kib << " KiB";
#ifndef DECK_TESTS_SANITIZED
    if (!deck_is_emulated()) {
        EXPECT_LT(run.peak_rss_kib, rss_limit_kib);
    }
#endif
}

TEST(DeckMemory, LineOf256MiBWithoutLineEnd)
{
    constexpr std::size_t line_length = std::size_t{256} << 20;
    const long baseline_kib = baseline_rss_kib();
    const std::string head = std::string(67, 'h') + "BRCH" + "9876" + "TAIL5";
    const deck_outcome result = run_streaming({"deck", "-s"}, [&](int fd) {
        if (!write_all(fd, head))
            return;
        // Carets and the entry mark in the rest, which must all be skipped unseen.
        std::string stamp(1, '^');
        stamp += reference_deck::overlay_entry_mark;
        std::string piece(std::size_t{1} << 20, 'x');
        for (std::size_t at = 0; at + stamp.size() <= piece.size(); at += 4096)
            piece.replace(at, stamp.size(), stamp);
        std::size_t left = line_length - head.size();
        while (left > 0) {
            const std::size_t count = std::min(left, piece.size());
            if (!write_all(fd, std::string_view(piece).substr(0, count)))
                return;
            left -= count;
        }
    });
    EXPECT_TRUE(same_bytes(result.out, std::string(67, 'h') + "BRCH0001TAIL5\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    expect_small_peak(result, baseline_kib);
}

TEST(DeckMemory, ExplainDeckOfManyCards)
{
    // Every line gives a report line, written as the line is decided: nothing is gathered.
    // Before DeckOfManyCards, whose large strings a forked child would count as its own.
    constexpr int line_count = 300000;
    const long baseline_kib = baseline_rss_kib();
    const deck_outcome result = run_streaming(
        {"deck-explain", "-s"}, [](int fd) { write_mixed_lines(fd, line_count); }, DECK_EXPLAIN_BINARY);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), line_count + 2);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    expect_small_peak(result, baseline_kib);
}

TEST(DeckMemory, DeckOfManyCards)
{
    constexpr int line_count = 300000;
    const long baseline_kib = baseline_rss_kib();
    const deck_outcome result = run_streaming({"deck"}, [](int fd) { write_mixed_lines(fd, line_count); });
    std::string deck;
    for (int i = 0; i < line_count; ++i)
        deck += mixed_line(i);
    EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(deck, false)));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    expect_small_peak(result, baseline_kib);
}

TEST(DeckMemory, RunsOnA256KiBStack)
{
    // What ulimit -s 256 leaves: room for a small tool's frames, none for its blocks.
    constexpr std::size_t stack_limit = std::size_t{256} * 1024;
    const std::string small_deck =
        deck_of({entry("E0", "X000"), entry("E1", "X001"), ordinary("C2", "B002")}) + card("^C3^", "B003") +
        "last^";
    const std::vector<run_row> rows = {
        {"usage text", {.argv = args{"deck", "-x"}}, reference_deck::usage_text("deck")},
        {"empty input", {.argv = args{"deck"}}, ""},
        {"empty input, -s", {.argv = args{"deck", "-s"}, .input_as = input_kind::dev_null}, ""},
        {"small deck",
         {.argv = args{"deck"}, .input = small_deck},
         reference_deck::renumbered(small_deck, false)},
        {"small deck, -s",
         {.argv = args{"deck", "-s"}, .input = small_deck, .input_as = input_kind::pipe},
         reference_deck::renumbered(small_deck, true)},
    };
    for (run_row row : rows) {
        row.run.stack_limit = stack_limit;
        expect_run(row);
    }
}

// A file of many windows, read to its end: every window deck has left is unmapped, and the
// file's pages deck maps do not count as its own memory.
TEST(DeckMemory, FileOfManyWindows)
{
    constexpr std::size_t file_size = std::size_t{64} << 20;
    // Well into the file when deck is looked at: a window kept mapped would show by then.
    constexpr std::size_t output_before_the_look = std::size_t{40} << 20;
    const int file = unlinked_temporary_file();
    ASSERT_GE(file, 0);
    std::string batch;
    std::size_t written = 0;
    for (int i = 0; written < file_size; ++i) {
        batch += mixed_line(i);
        if (batch.size() >= (std::size_t{1} << 16)) {
            ASSERT_TRUE(write_all(file, batch));
            written += batch.size();
            batch.clear();
        }
    }
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, ends[1]);
        ::close(ends[1]);
        long own_kib = -1;
        long peak_kib = -1;
        std::size_t seen = 0;
        // Counted, not kept: twice the file is more than any deck of these lines gives.
        const std::size_t output = read_all(ends[0], 2 * file_size, [&](std::string_view block) {
            const std::size_t before = std::exchange(seen, seen + block.size());
            if (before < output_before_the_look && seen >= output_before_the_look) {
                // deck stops in a write to the full pipe: what it holds, it holds now.
                EXPECT_TRUE(wait_until_asleep(pid));
                own_kib = status_kib(pid, "RssAnon");
                peak_kib = status_kib(pid, "VmHWM");
            }
            return true;
        });
        ::close(ends[0]);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
        EXPECT_GT(output, output_before_the_look);
        EXPECT_EQ(output % reference_deck::output_line_length, 0U);
        ::testing::Test::RecordProperty(overlay_mode ? "own_kib_s" : "own_kib", static_cast<int>(own_kib));
        ::testing::Test::RecordProperty(overlay_mode ? "peak_kib_s" : "peak_kib", static_cast<int>(peak_kib));
        ASSERT_GE(own_kib, 0) << "no RssAnon in /proc";
        ASSERT_GE(peak_kib, 0) << "no VmHWM in /proc";
#ifndef DECK_TESTS_SANITIZED
        if (!deck_is_emulated()) {
            EXPECT_LE(own_kib, own_memory_limit_kib);
            EXPECT_LE(peak_kib, rss_limit_kib);
            EXPECT_LE(end.peak_rss_kib, rss_limit_kib);
        }
#endif
    }
    ::close(file);
}

// The peak resident set (VmHWM) of program run over the file open at fd from offset, looked at
// well into the file, while it waits on its output.
long peak_kib_from(const args& argv, const std::string& program, int fd, off_t offset)
{
    constexpr std::size_t output_before_the_look = std::size_t{16} << 20;
    if (::lseek(fd, offset, SEEK_SET) != offset)
        return -1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = start_child(argv, {.in = fd, .out = ends[1]}, {}, program);
    ::close(ends[1]);
    std::size_t output = 0;
    long peak_kib = -1;
    char block[65536];
    for (ssize_t got = 0; (got = ::read(ends[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        const std::size_t before = output;
        output += static_cast<std::size_t>(got);
        if (before < output_before_the_look && output >= output_before_the_look) {
            EXPECT_TRUE(wait_until_asleep(pid));
            peak_kib = status_kib(pid, "VmHWM");
        }
    }
    ::close(ends[0]);
    const deck_end end = wait_for(pid);
    EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
    EXPECT_GE(output, output_before_the_look);
    return peak_kib;
}

// From any offset, the windows deck maps keep its peak within the documented 4 MiB: the first
// window, from the offset to the next window's end, maps no more than the others do.
TEST(DeckMemory, FileFromAnOffset)
{
    if (windows_programs || wasi_programs)
        GTEST_SKIP()
            << "deck maps no window of a file on Windows or under WASI, where it reads the file in blocks";
    [[maybe_unused]] constexpr long documented_peak_kib = 4 * 1024;
    // Beyond what the runs of a program vary by, far below a window.
    constexpr long spread_kib = 512;
    const int file = unlinked_temporary_file();
    ASSERT_GE(file, 0);
    std::string batch;
    for (int i = 0; ::lseek(file, 0, SEEK_END) < (off_t{64} << 20); ++i) {
        batch += mixed_line(i);
        if (batch.size() >= (std::size_t{1} << 16)) {
            ASSERT_TRUE(write_all(file, batch));
            batch.clear();
        }
    }
    struct program {
        args argv;
        std::string path;
    };
    for (const program& run : {program{{"deck"}, ""}, program{{"deck-explain", "-s"}, DECK_EXPLAIN_BINARY}}) {
        const long from_start_kib = peak_kib_from(run.argv, run.path, file, 0);
        ASSERT_GT(from_start_kib, 0) << "no VmHWM in /proc";
        // Just past a half window, just past a half window and a page, and past five and a half.
        for (const off_t offset : {off_t{1048577}, off_t{1600000}, off_t{11534337}}) {
            SCOPED_TRACE(run.argv.front() + " from " + std::to_string(offset));
            const long peak_kib = peak_kib_from(run.argv, run.path, file, offset);
            ::testing::Test::RecordProperty(run.argv.front() + "_peak_kib_from_" + std::to_string(offset),
                                            static_cast<int>(peak_kib));
            EXPECT_LT(peak_kib - from_start_kib, spread_kib)
                << "from the start: " << from_start_kib << " KiB";
#ifndef DECK_TESTS_SANITIZED
            if (!deck_is_emulated()) {
                EXPECT_LT(peak_kib, documented_peak_kib);
            }
#endif
        }
    }
    ::close(file);
}

} // namespace
