// SPDX-License-Identifier: MIT
// The check for an output that is the input file, made once before the deck is read.
#include "same_file.hpp"

#include "system.hpp"

namespace deck {

bool output_overwrites_input(os::descriptor in_fd, os::descriptor out_fd) noexcept
{
    os::file_status in;
    os::file_status out;
    if (os::status(in_fd, in) != 0 || os::status(out_fd, out) != 0)
        return false;
    if (in.kind != os::file_kind::regular || !in.identified || !out.identified || in.identity != out.identity)
        return false;
    // Whatever the output's offset or mode, cards written while input is left would land on
    // bytes not read yet or after them, where the reader could meet them. With the input at
    // its end (a file the shell truncated for the output among them) nothing is read back.
    const os::file_offset offset = os::offset(in_fd);
    return offset >= 0 && offset < in.size;
}

} // namespace deck
