// SPDX-License-Identifier: MIT
// The built deck when its standard streams fail: one diagnostic, status 1, never a silent loss.
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Big enough that the output needs several blocks before the final flush.
std::string deck_of_cards(int count)
{
    std::string deck;
    for (int i = 1; i <= count; ++i)
        deck += card(label("CARD ", i), "B001", "TAIL1");
    return deck;
}

TEST(DeckFailures, TableOfStreams)
{
    const std::string big_deck = deck_of_cards(8000);
    const auto writing = diagnostic("writing standard output");
    const auto reading = diagnostic("reading standard input");

    const std::vector<run_row> rows = {
        {"/dev/full, deck of several blocks",
         {args{"deck"}, big_deck, input_kind::file, output_kind::dev_full},
         "",
         1,
         writing},
        {"/dev/full, overlay mode",
         {args{"deck", "-s"}, big_deck, input_kind::file, output_kind::dev_full},
         "",
         1,
         writing},
        {"/dev/full, one card",
         {args{"deck"}, card("ONLY"), input_kind::file, output_kind::dev_full},
         "",
         1,
         writing},
        {"/dev/full, usage text",
         {args{"deck", "-x"}, "", input_kind::file, output_kind::dev_full},
         "",
         1,
         writing},
        {"stdout closed, deck",
         {args{"deck"}, big_deck, input_kind::file, output_kind::closed},
         "",
         1,
         writing},
        {"stdout closed, one card",
         {args{"deck", "-s"}, card("ONLY"), input_kind::file, output_kind::closed},
         "",
         1,
         writing},
        {"stdout closed, usage text",
         {args{"deck", "-x"}, "", input_kind::file, output_kind::closed},
         "",
         1,
         writing},
        // Nothing was to be written, so nothing was lost.
        {"stdout closed, empty input", {args{"deck"}, "", input_kind::file, output_kind::closed}, "", 0},
        {"stdout closed, empty input, overlay mode",
         {args{"deck", "-s"}, "", input_kind::dev_null, output_kind::closed},
         "",
         0},
        {"stdin a directory", {args{"deck"}, "", input_kind::directory, output_kind::file}, "", 1, reading},
        {"stdin a directory, overlay mode",
         {args{"deck", "-s"}, "", input_kind::directory, output_kind::file},
         "",
         1,
         reading},
    };
    for (const run_row& row : rows)
        expect_run(row);
}

TEST(DeckFailures, TableOfReadErrors)
{
    if (!parent_memory_readable())
        GTEST_SKIP() << parent_memory_unreadable;
    const deck_card E0 = entry("E0", "X000");
    const deck_card E1 = entry("E1", "X001");
    const deck_card C2 = ordinary("C2", "B002");
    const deck_card C3 = ordinary("C3", "B003");
    const auto reading = diagnostic("reading standard input");

    const std::vector<run_row> rows = {
        // The card held when the read fails is not written: its successor never came.
        {"read error after three cards",
         {args{"deck"}, card("C1^", "B001") + card("C2^", "B002") + card("C3^", "B003"), input_kind::failing},
         out("C1 ", "B001", 1) + out("C2 ", "B002", 2),
         1,
         reading},
        {"read error after an unterminated line",
         {args{"deck"}, card("C1", "B001") + card("C2", "B002") + "partial", input_kind::failing},
         out("C1", "B001", 1),
         1,
         reading},
        // A line cut off by the failure is no card, however long it was.
        {"read error inside a long line",
         {args{"deck"}, card("C1", "B001") + card("C2", "B002") + std::string(200, 'x'), input_kind::failing},
         out("C1", "B001", 1),
         1,
         reading},
        {"read error in overlay mode",
         {args{"deck", "-s"}, deck_of({E0, E1, C2, C3}), input_kind::failing},
         output_of({own(E0), own(C2)}),
         1,
         reading},
    };
    for (const run_row& row : rows)
        expect_run(row);
}

TEST(DeckFailures, StopsReadingAtTheFirstFailedWrite)
{
    // Far more than one output block, all waiting in a pipe: a filter that noticed the
    // full device only at the end would drain it.
    const std::string deck = deck_of_cards(10000);
    const deck_outcome result = run_deck({.argv = args{"deck"},
                                          .input = deck,
                                          .input_as = input_kind::pipe,
                                          .output_to = output_kind::dev_full});
    EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
    EXPECT_EQ(result.err, "deck: writing standard output: No space left on device\n");
    EXPECT_GT(result.input_left.size(), deck.size() / 2);
}

TEST(DeckFailures, OutputPastTheFileSizeLimitEndsTheRun)
{
    if (windows_programs)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes; under Wine the "
                        "limit kills the process by SIGXFSZ, which Wine tells its Windows parent as exit "
                        "status 0";
    // The bound every run of the tests has, made small: what a looping fault would meet.
    constexpr std::size_t limit = 4096;
    const deck_outcome result =
        run_deck({.argv = args{"deck"}, .input = deck_of_cards(100), .file_size_limit = limit});
    if (wasi_programs) {
        // Node.js ignores SIGXFSZ: the write past the limit fails (EFBIG), and deck says so.
        EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
        EXPECT_EQ(result.err, "deck: writing standard output: File too large\n");
        EXPECT_LE(result.out.size(), limit);
        return;
    }
    EXPECT_TRUE(WIFSIGNALED(result.wait_status) && WTERMSIG(result.wait_status) == SIGXFSZ)
        << result.describe_status();
    EXPECT_LE(result.out.size(), limit);
}

TEST(DeckFailures, ClosedPipeDownstreamEndsBySigpipe)
{
    for (const std::string& deck : {deck_of_cards(8000), card("ONLY")}) {
        SCOPED_TRACE(std::to_string(deck.size()) + " bytes");
        const deck_outcome result =
            run_deck({.argv = args{"deck"}, .input = deck, .output_to = output_kind::broken_pipe});
        if (windows_programs || wasi_programs) {
            // Windows and WASI have no SIGPIPE: the write fails, and deck says so.
            EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
            EXPECT_EQ(result.err, "deck: writing standard output: Broken pipe\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(result.wait_status) && WTERMSIG(result.wait_status) == SIGPIPE)
                << result.describe_status();
        }
    }
}

} // namespace
