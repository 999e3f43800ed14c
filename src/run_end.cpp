// SPDX-License-Identifier: MIT
// How deck and deck-explain end a run: standard output finished, failures reported.
#include "run_end.hpp"

#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace deck {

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

} // namespace deck
