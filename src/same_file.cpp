// SPDX-License-Identifier: MIT
// The check for an output that is the input file, made once before the deck is read.
#include "same_file.hpp"

#include <fcntl.h>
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
    // Appended cards lie ahead of the reader, which would take them for more input.
    const int flags = ::fcntl(out_fd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        return true;
    // Written before the end, cards land on bytes the reader may not have reached; a file
    // the shell truncated for the output is empty, and stays a valid (empty) run.
    const off_t offset = ::lseek(out_fd, 0, SEEK_CUR);
    return offset >= 0 && offset < in.st_size;
}

} // namespace deck
