// SPDX-License-Identifier: MIT
// deck: renumber a deck of 80-column card images from standard input to standard output.
#include "command_line.hpp"
#include "pipe_size.hpp"
#include "renumber_pass.hpp"
#include "run_end.hpp"
#include "same_file.hpp"
#include "stream.hpp"
#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace deck {
namespace {

constexpr const char* program_name = "deck";

// A block each: in static storage rather than in main's frame, deck runs on a small stack.
input_stream standard_input(os::standard_input);
output_stream standard_output(os::standard_output);

} // namespace
} // namespace deck

using namespace deck;

int main(int argc, char* argv[])
{
    os::use_binary_standard_streams();
    input_stream& in = standard_input;
    output_stream& out = standard_output;
    int status = EXIT_SUCCESS;

    const run_mode mode = parse_command_line(argc, argv);
    if (mode == run_mode::usage) {
        write_usage(out, argv[0]);
    } else if (output_overwrites_input(os::standard_input, os::standard_output)) {
        static_cast<void>(std::fputs("deck: standard output is the input file\n", stderr));
        status = EXIT_FAILURE;
    } else {
        enlarge_pipe(os::standard_input);
        enlarge_pipe(os::standard_output);
        renumber_deck(in, out, mode == run_mode::overlay);
        if (in.error() != 0)
            status = report_failure(program_name, "reading standard input", in.error());
    }
    if (!finish_output(out))
        status =
            report_failure(program_name, "writing standard output", out.error() != 0 ? out.error() : errno);
    return status;
}
