// SPDX-License-Identifier: MIT
// The floor of reading a deck: standard input through deck's own input stream (a file mapped
// in deck's windows, anything else read in deck's blocks), walked window by window as deck's
// reader walks it, every byte loaded once and no card work done. What deck takes beyond this
// is the cost of its cards.
#include "input.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

deck::input_stream in(deck::os::standard_input);

} // namespace

int main()
{
    std::uint64_t folded = 0;
    for (deck::read_position at = in.next_window(in.position()); at.has_window();) {
        // A window's bytes, the padding of the input's end among them.
        for (std::size_t word = 0; word < deck::read_window; word += sizeof folded) {
            std::uint64_t bytes;
            std::memcpy(&bytes, at.data() + word, sizeof bytes);
            folded ^= bytes;
        }
        at = at.moved_to(at.data() + deck::read_window);
        if (!at.has_window())
            at = in.next_window(at);
    }
    if (in.error() != 0) {
        static_cast<void>(
            std::fprintf(stderr, "read_floor: reading standard input: %s\n", std::strerror(in.error())));
        return 1;
    }
    // Printed, so that the loads cannot be left out.
    std::printf("%016llx\n", static_cast<unsigned long long>(folded));
    return 0;
}
