// SPDX-License-Identifier: MIT
// The check for an output that is the input file, made once before the deck is read.
#include "same_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace deck {

bool output_overwrites_input(int in_fd, int out_fd) noexcept
{
    struct stat in {};
    struct stat out {};
    if (::fstat(in_fd, &in) != 0 || ::fstat(out_fd, &out) != 0)
        return false;
    if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return false;
    // Whatever the output's offset or mode, cards written while input is left would land on
    // bytes not read yet or after them, where the reader could meet them. With the input at
    // its end (a file the shell truncated for the output among them) nothing is read back.
    const off_t offset = ::lseek(in_fd, 0, SEEK_CUR);
    return offset >= 0 && offset < in.st_size;
}

} // namespace deck
