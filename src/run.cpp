// SPDX-License-Identifier: MIT
// The start and the end of a run: the standard streams, the refusal of an output on the
// input, the failures reported.
#include "run.hpp"

#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace deck {

namespace {

// A pipe's default buffer is 64 KiB; 1 MiB is the most an unprivileged process may ask for
// by Linux's default limit (fs.pipe-max-size).
constexpr std::size_t large_pipe_buffer = std::size_t{1} << 20;

input_stream standard_input(os::standard_input);
output_stream standard_output(os::standard_output);
const char* program_name = "";

int report_failure(const char* what, int error) noexcept
{
    // A diagnostic that cannot be written has nowhere left to go.
    static_cast<void>(std::fprintf(stderr, "%s: %s: %s\n", program_name, what, std::strerror(error)));
    return EXIT_FAILURE;
}

} // namespace

run_streams start_run(const char* program) noexcept
{
    program_name = program;
    os::prepare_standard_streams(large_pipe_buffer);
    return {standard_input, standard_output};
}

bool output_is_input() noexcept
{
    os::file_status in;
    os::file_status out;
    os::file_offset offset = 0;
    if (os::status(os::standard_input, in) != 0 || os::status(os::standard_output, out) != 0 ||
        in.kind != os::file_kind::regular || !in.identified || !out.identified || in.identity != out.identity)
        return false;
    // Whatever the output's offset or mode, cards written while input is left would land on
    // bytes not read yet or after them, where the reader could meet them. With the input at
    // its end (a file the shell truncated for the output among them) nothing is read back.
    if (os::offset(os::standard_input, offset) != 0 || offset >= in.size)
        return false;
    static_cast<void>(std::fprintf(stderr, "%s: standard output is the input file\n", program_name));
    return true;
}

int end_run(int status) noexcept
{
    if (standard_input.error() != 0)
        status = report_failure("reading standard input", standard_input.error());
    // With nothing pending, a descriptor that was never open is no lost output.
    const int closed = standard_output.flush() ? os::close(os::standard_output) : 0;
    if (standard_output.error() != 0 || (closed != 0 && closed != EBADF))
        status = report_failure("writing standard output",
                                standard_output.error() != 0 ? standard_output.error() : closed);
    return status;
}

} // namespace deck
