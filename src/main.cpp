// SPDX-License-Identifier: MIT
// deck: renumber a deck of 80-column card images from standard input to standard output.
#include "command_line.hpp"
#include "input.hpp"
#include "pipe_size.hpp"
#include "renumber_pass.hpp"
#include "run_end.hpp"
#include "same_file.hpp"
#include "system.hpp"

#include <cstdio>
#include <cstdlib>

namespace deck {
namespace {

constexpr const char* program_name = "deck";

} // namespace
} // namespace deck

using namespace deck;

int main(int argc, char* argv[])
{
    os::utf8_arguments(argc, argv);
    const auto [in, out] = standard_streams();
    int status = EXIT_SUCCESS;

    const run_mode mode = parse_command_line(argc, argv);
    // The usage text too would land on the input.
    if (output_overwrites_input(os::standard_input, os::standard_output)) {
        static_cast<void>(std::fputs("deck: standard output is the input file\n", stderr));
        status = EXIT_FAILURE;
    } else if (mode == run_mode::usage) {
        write_usage(out, argv[0]);
    } else {
        enlarge_pipe(os::standard_input);
        enlarge_pipe(os::standard_output);
        renumber_deck(in, out, mode == run_mode::overlay);
    }
    return end_run(program_name, in, out, status);
}
