// SPDX-License-Identifier: MIT
// deck-explain: report what deck does to each line of a deck read from standard input.
#include "command_line.hpp"
#include "explain_report.hpp"
#include "run.hpp"
#include "system.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace deck {
namespace {

// A bad argument, as distinct from a failed run.
constexpr int usage_status = 2;
constexpr std::string_view help_option = "--help";
constexpr std::string_view version_option = "--version";
constexpr std::string_view version_text = "deck-explain " DECK_VERSION "\n";
// It names itself by its own name, whatever it was invoked as.
constexpr std::string_view usage_text = "Usage: deck-explain [-s] <in\n"
                                        "  tells what deck [-s] does to each line of the deck:\n"
                                        "  one tab-separated line per input line, then a summary\n";

} // namespace
} // namespace deck

using namespace deck;

int main(int argc, char* argv[])
{
    os::utf8_arguments(argc, argv);
    const auto [standard_input, standard_output] = start_run("deck-explain");
    int status = EXIT_SUCCESS;
    // The -s rule is deck's: argument 1 alone, as an 80-column field.
    const run_mode mode = parse_command_line(argc, argv);
    // --help and --version are taken by the same rule, blanks around them allowed.
    const std::string_view argument = argument_field(argc > 1 ? argv[1] : nullptr);
    const bool asked = argument == help_option || argument == version_option;
    if (mode == run_mode::usage && !asked) {
        // Named as given, blanks and all: the usage case has an argument 1.
        static_cast<void>(std::fprintf(stderr, "deck-explain: unknown argument '%s'\n", argv[1]));
        static_cast<void>(std::fwrite(usage_text.data(), 1, usage_text.size(), stderr));
        status = usage_status;
    } else if (output_is_input()) {
        // What --help and --version write would land on the input as a report would.
        status = EXIT_FAILURE;
    } else if (mode == run_mode::usage) {
        standard_output.write(argument == help_option ? usage_text : version_text);
    } else {
        explain_deck(standard_input, standard_output, mode == run_mode::overlay);
    }
    return end_run(status);
}
