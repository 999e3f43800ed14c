// SPDX-License-Identifier: MIT
// deck: renumber a deck of 80-column card images from standard input to standard output.
#include "command_line.hpp"
#include "pass_table.hpp"
#include "run.hpp"
#include "system.hpp"

#include <cstdlib>

using namespace deck;

int main(int argc, char* argv[])
{
    os::utf8_arguments(argc, argv);
    const auto [in, out] = start_run("deck");
    const run_mode mode = parse_command_line(argc, argv);
    // The usage text too would land on the input.
    if (output_is_input())
        return end_run(EXIT_FAILURE);
    if (mode == run_mode::usage)
        write_usage(out, argv[0]);
    else
        renumber_deck(in, out, mode == run_mode::overlay);
    return end_run(EXIT_SUCCESS);
}
