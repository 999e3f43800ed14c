// The built deck when its standard streams fail: one diagnostic, status 1, never a silent loss.
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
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

// The form ^deck: [a-z ]+: .+\n$ and nothing more: one line naming what failed and why.
bool is_one_diagnostic(std::string_view err)
{
    constexpr std::string_view lead = "deck: ";
    if (!err.starts_with(lead) || !err.ends_with('\n'))
        return false;
    err.remove_prefix(lead.size());
    err.remove_suffix(1);
    const std::size_t colon = err.find(": ");
    if (colon == 0 || colon == std::string_view::npos || colon + 2 == err.size())
        return false;
    const std::string_view what = err.substr(0, colon);
    const std::string_view reason = err.substr(colon + 2);
    return what.find_first_not_of("abcdefghijklmnopqrstuvwxyz ") == std::string_view::npos &&
           reason.find('\n') == std::string_view::npos;
}

struct failure_row {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
    input_kind input_as;
    output_kind output_to;
    // What failed, as the diagnostic names it.
    std::string what;
    // What reached standard output before the failure, when it is captured.
    std::string expected_out;
};

using args = std::vector<std::string>;
const std::string big_deck = deck_of_cards(8000);
const deck_card E0 = entry("E0", "X000");
const deck_card E1 = entry("E1", "X001");
const deck_card C2 = ordinary("C2", "B002");
const deck_card C3 = ordinary("C3", "B003");

const std::vector<failure_row> failure_rows = {
    {"/dev/full, deck of several blocks", args{"deck"}, big_deck, input_kind::file, output_kind::dev_full,
     "writing standard output", ""},
    {"/dev/full, overlay mode", args{"deck", "-s"}, big_deck, input_kind::file, output_kind::dev_full,
     "writing standard output", ""},
    {"/dev/full, one card", args{"deck"}, card("ONLY"), input_kind::file, output_kind::dev_full,
     "writing standard output", ""},
    {"/dev/full, usage text", args{"deck", "-x"}, "", input_kind::file, output_kind::dev_full,
     "writing standard output", ""},
    {"stdout closed, deck", args{"deck"}, big_deck, input_kind::file, output_kind::closed,
     "writing standard output", ""},
    {"stdout closed, one card", args{"deck", "-s"}, card("ONLY"), input_kind::file, output_kind::closed,
     "writing standard output", ""},
    {"stdout closed, usage text", args{"deck", "-x"}, "", input_kind::file, output_kind::closed,
     "writing standard output", ""},
    {"stdin a directory", args{"deck"}, "", input_kind::directory, output_kind::file,
     "reading standard input", ""},
    {"stdin a directory, overlay mode", args{"deck", "-s"}, "", input_kind::directory, output_kind::file,
     "reading standard input", ""},
    // The card held when the read fails is not written: its successor never came.
    {"read error after three cards", args{"deck"},
     card("C1^", "B001") + card("C2^", "B002") + card("C3^", "B003"), input_kind::failing, output_kind::file,
     "reading standard input", out("C1 ", "B001", 1) + out("C2 ", "B002", 2)},
    {"read error after an unterminated line", args{"deck"},
     card("C1", "B001") + card("C2", "B002") + "partial", input_kind::failing, output_kind::file,
     "reading standard input", out("C1", "B001", 1)},
    {"read error in overlay mode", args{"deck", "-s"}, deck_of({E0, E1, C2, C3}), input_kind::failing,
     output_kind::file, "reading standard input", output_of({own(E0), own(C2)})},
};

TEST(DeckFailures, EachGivesOneDiagnosticAndStatus1)
{
    for (const failure_row& row : failure_rows) {
        SCOPED_TRACE(row.name);
        const deck_outcome result = run_deck(
            {.argv = row.argv, .input = row.input, .input_as = row.input_as, .output_to = row.output_to});
        EXPECT_TRUE(is_one_diagnostic(result.err)) << "stderr: \"" << escaped(result.err) << "\"";
        EXPECT_EQ(result.err.rfind("deck: " + row.what + ": ", 0), 0u)
            << "stderr: \"" << escaped(result.err) << "\"";
        EXPECT_TRUE(same_bytes(result.out, row.expected_out));
        EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
    }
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

TEST(DeckFailures, ClosedPipeDownstreamEndsBySigpipe)
{
    for (const std::string& deck : {big_deck, card("ONLY")}) {
        const deck_outcome result =
            run_deck({.argv = args{"deck"}, .input = deck, .output_to = output_kind::broken_pipe});
        EXPECT_TRUE(WIFSIGNALED(result.wait_status) && WTERMSIG(result.wait_status) == SIGPIPE)
            << result.describe_status();
    }
}

} // namespace
