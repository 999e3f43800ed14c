// SPDX-License-Identifier: MIT
// The built deck's command line: which argument 1 picks which mode, and the usage text.
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using reference_deck::usage_text;

struct command_line_row {
    std::string name;
    std::optional<args> argv;
    std::string expected;
    // Usage reads nothing, so the whole deck is still waiting in the pipe.
    std::string stdin_left;
};

TEST(DeckCommandLine, TableOfArguments)
{
    // Two entry cards in front: overlay mode drops the second, plain mode keeps all three,
    // so the output tells the modes apart.
    const deck_card E0 = entry("E0", "X000");
    const deck_card E1 = entry("E1", "X001");
    const deck_card C2 = ordinary("C2", "B002");
    const std::string mode_deck = deck_of({E0, E1, C2});
    const std::string plain_output = output_of({own(E0), own(E1), own(C2)});
    const std::string overlay_output = output_of({own(E0), own(C2)});
    ASSERT_NE(plain_output, overlay_output);

    const std::string blanks_78(78, ' ');
    const std::string long_argv0 = std::string(10, ' ') + "/opt/" + std::string(70, 'x') + "/deck";
    const std::vector<command_line_row> rows = {
        {"no argument", args{"deck"}, plain_output, ""},
        {"empty argument list", std::nullopt, plain_output, ""},
        {"empty argument", args{"deck", ""}, plain_output, ""},
        {"blank argument", args{"deck", "   "}, plain_output, ""},
        {"80 blanks and more", args{"deck", std::string(90, ' ')}, plain_output, ""},
        {"-s", args{"deck", "-s"}, overlay_output, ""},
        {"'  -s'", args{"deck", "  -s"}, overlay_output, ""},
        {"'-s  '", args{"deck", "-s  "}, overlay_output, ""},
        {"78 blanks then -s fits the field", args{"deck", blanks_78 + "-s"}, overlay_output, ""},
        {"-s and 78 blanks, then anything", args{"deck", "-s" + blanks_78 + "junk"}, overlay_output, ""},
        {"second argument ignored after -s", args{"deck", "-s", "extra"}, overlay_output, ""},
        {"second argument ignored after ''", args{"deck", "", "extra"}, plain_output, ""},
        {"second argument -x ignored", args{"deck", "", "-x"}, plain_output, ""},

        {"-x", args{"deck", "-x"}, usage_text("deck"), mode_deck},
        {"-S", args{"deck", "-S"}, usage_text("deck"), mode_deck},
        {"-s2", args{"deck", "-s2"}, usage_text("deck"), mode_deck},
        {"--s", args{"deck", "--s"}, usage_text("deck"), mode_deck},
        {"s", args{"deck", "s"}, usage_text("deck"), mode_deck},
        {"'-s x'", args{"deck", "-s x"}, usage_text("deck"), mode_deck},
        {"'- s'", args{"deck", "- s"}, usage_text("deck"), mode_deck},
        {"tab before -s", args{"deck", "\t-s"}, usage_text("deck"), mode_deck},
        {"-s and a line end", args{"deck", "-s\n"}, usage_text("deck"), mode_deck},
        {"-s, 77 blanks and a character in column 80", args{"deck", "-s" + std::string(77, ' ') + "x"},
         usage_text("deck"), mode_deck},
        {"79 blanks then -s leaves only the hyphen", args{"deck", std::string(79, ' ') + "-s"},
         usage_text("deck"), mode_deck},

        {"program name as invoked", args{"/usr/local/bin/deck", "-x"}, usage_text("/usr/local/bin/deck"),
         mode_deck},
        {"program name trimmed", args{"  my deck  ", "-x"}, usage_text("my deck"), mode_deck},
        {"empty program name", args{"", "-x"}, usage_text(""), mode_deck},
        {"blank program name", args{"    ", "-x"}, usage_text(""), mode_deck},
        {"program name cut to 80 before trimming", args{long_argv0, "-x"},
         usage_text("/opt/" + std::string(65, 'x')), mode_deck},
        {"program name whose column 80 is blank", args{std::string(78, 'p') + "  q", "-x"},
         usage_text(std::string(78, 'p')), mode_deck},
    };
    for (const command_line_row& row : rows)
        expect_run({row.name,
                    {.argv = row.argv, .input = mode_deck, .input_as = input_kind::pipe},
                    row.expected,
                    0,
                    ::testing::IsEmpty(),
                    row.stdin_left});
}

TEST(DeckCommandLine, UsageDoesNotTouchAnUnreadableInput)
{
    for (const char* option : {"-x", "--help", "-s -s"})
        expect_run(
            {option, {.argv = args{"deck", option}, .input_as = input_kind::directory}, usage_text("deck")});
}

} // namespace
