// SPDX-License-Identifier: MIT
// The built deck on each kind of standard input: pipes it enlarges, files it maps.
#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>

namespace {

TEST(DeckInput, EnlargesAnInputPipe)
{
    constexpr int wanted = 1 << 20;
    int seen = 0;
    const deck_outcome result =
        run_deck({.argv = args{"deck"}, .input_as = input_kind::streamed, .write_input = [&seen](int fd) {
                      write_all(fd, card("ONE"));
                      // deck waits for the end of its input, so it is still running; it asks
                      // at start-up, which may come after this first look.
                      for (int looks = 0; looks < 5000 && seen < wanted; ++looks) {
                          seen = ::fcntl(fd, F_GETPIPE_SZ);
                          if (seen < wanted)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                  }});
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    EXPECT_TRUE(same_bytes(result.out, out("ONE", "    ", 1)));
    EXPECT_EQ(seen, wanted);
}

} // namespace
