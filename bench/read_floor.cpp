// SPDX-License-Identifier: MIT
// The floor of reading a deck: standard input through deck's own input stream (a file mapped
// in deck's windows, anything else read in deck's blocks), every byte loaded once and no card
// work done. What deck takes beyond this is the cost of its cards.
#include "input.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

deck::input_stream in(STDIN_FILENO);

} // namespace

int main()
{
    std::uint64_t folded = 0;
    while (in.refill()) {
        const char* bytes = in.data();
        std::size_t left = in.size();
        for (; left >= sizeof folded; left -= sizeof folded, bytes += sizeof folded) {
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            folded ^= word;
        }
        for (; left > 0; --left)
            folded ^= static_cast<unsigned char>(*bytes++);
        in.consume(in.size());
    }
    if (in.error() != 0) {
        std::perror("read_floor: reading standard input");
        return 1;
    }
    // Printed, so that the loads cannot be left out.
    std::printf("%016llx\n", static_cast<unsigned long long>(folded));
    return 0;
}
