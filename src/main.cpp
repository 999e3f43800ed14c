// SPDX-License-Identifier: MIT
// deck: renumber a deck of 80-column card images from standard input to standard output.
#include "command_line.hpp"
#include "pipe_size.hpp"
#include "renumber_pass.hpp"
#include "same_file.hpp"
#include "stream.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A block each: in static storage rather than in main's frame, deck runs on a small stack.
input_stream standard_input(STDIN_FILENO);
output_stream standard_output(STDOUT_FILENO);

int report_failure(const char* what, int error)
{
    // A diagnostic that cannot be written has nowhere left to go.
    static_cast<void>(std::fprintf(stderr, "deck: %s: %s\n", what, std::strerror(error)));
    return EXIT_FAILURE;
}

// Flushes and closes standard output; the last block can fail here (disk full).
bool finish_output(output_stream& out)
{
    if (!out.flush())
        return false;
    // With nothing pending, a descriptor that was never open is no lost output.
    return ::close(STDOUT_FILENO) == 0 || errno == EBADF;
}

} // namespace

int main(int argc, char* argv[])
{
    input_stream& in = standard_input;
    output_stream& out = standard_output;
    int status = EXIT_SUCCESS;

    const run_mode mode = parse_command_line(argc, argv);
    if (mode == run_mode::usage) {
        write_usage(out, argv[0]);
    } else if (output_overwrites_input(STDIN_FILENO, STDOUT_FILENO)) {
        static_cast<void>(std::fputs("deck: standard output is the input file\n", stderr));
        status = EXIT_FAILURE;
    } else {
        enlarge_pipe(STDIN_FILENO);
        enlarge_pipe(STDOUT_FILENO);
        renumber_deck(in, out, mode == run_mode::overlay);
        if (in.error() != 0)
            status = report_failure("reading standard input", in.error());
    }
    if (!finish_output(out))
        status = report_failure("writing standard output", out.error() != 0 ? out.error() : errno);
    return status;
}
