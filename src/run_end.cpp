// SPDX-License-Identifier: MIT
// How deck, deck-explain and the benchmark's reader runner start and end a run.
#include "run_end.hpp"

#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace deck {

namespace {

input_stream standard_input(os::standard_input);
output_stream standard_output(os::standard_output);

// False when output was lost, the last block included (disk full).
bool finish_output(output_stream& out) noexcept
{
    if (!out.flush())
        return false;
    // With nothing pending, a descriptor that was never open is no lost output.
    return os::close(os::standard_output) == 0 || errno == EBADF;
}

int report_failure(const char* program, const char* what, int error) noexcept
{
    // A diagnostic that cannot be written has nowhere left to go.
    static_cast<void>(std::fprintf(stderr, "%s: %s: %s\n", program, what, std::strerror(error)));
    return EXIT_FAILURE;
}

} // namespace

run_streams standard_streams() noexcept
{
    os::use_binary_standard_streams();
    return {standard_input, standard_output};
}

int end_run(const char* program, const input_stream& in, output_stream& out, int status) noexcept
{
    if (in.error() != 0)
        status = report_failure(program, "reading standard input", in.error());
    if (!finish_output(out))
        status = report_failure(program, "writing standard output", out.error() != 0 ? out.error() : errno);
    return status;
}

} // namespace deck
