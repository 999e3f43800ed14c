// SPDX-License-Identifier: MIT
// The built deck's command line: which argument 1 picks which mode, and the usage text.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "deck_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using reference_deck::usage_text;

// Runs deck with argument lists and checks its output, exit status, stderr and the input left
// unread. The first test feeds the deck through a pipe, the second gives an input that cannot be
// read.
TEST(DeckCommandLine, TableOfArguments)
{
    use_utf8_arguments();
    const command_line_table table = command_line_rows();
    for (const command_line_row& row : table.rows)
        expect_run({row.name,
                    {.argv = row.argv, .input = table.deck, .input_as = input_kind::pipe},
                    row.expected,
                    0,
                    ::testing::IsEmpty(),
                    row.stdin_left});
}

TEST(DeckCommandLine, UsageDoesNotTouchAnUnreadableInput)
{
    // "-s -s" is a single argument here, not the option given twice, and like the others it must
    // give the usage text.
    for (const char* option : {"-x", "--help", "-s -s"})
        expect_run(
            {option, {.argv = args{"deck", option}, .input_as = input_kind::directory}, usage_text("deck")});
}

} // namespace
