// SPDX-License-Identifier: MIT
// A regular file read through small mapped windows: every kind of line on each side of a
// window seam, a file that ends on one, and a file read from an offset in its first window.
#include "deck_cards.hpp"
#include "pass_in_memory.hpp"
#include "reference_deck.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t card_line = reference_deck::output_line_length;
const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file in memory holding deck, open at offset.
class deck_file {
  public:
    deck_file(const std::string& deck, std::size_t offset) : fd_(::memfd_create("deck-seams", MFD_CLOEXEC))
    {
        if (fd_ < 0) {
            ADD_FAILURE() << "memfd_create: " << std::strerror(errno);
            return;
        }
        if (::write(fd_, deck.data(), deck.size()) != static_cast<ssize_t>(deck.size()) ||
            ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            ADD_FAILURE() << "writing the deck: " << std::strerror(errno);
    }
    deck_file(const deck_file&) = delete;
    deck_file& operator=(const deck_file&) = delete;
    ~deck_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Lines that fill exactly length bytes: one short line, then whole cards.
std::string filler(std::size_t length)
{
    std::string lines;
    if (length % card_line != 0)
        lines += std::string(length % card_line - 1, 'f') + "\n";
    for (int i = 0; lines.size() < length; ++i)
        lines += card(label("FILL", i));
    return lines;
}

void expect_as_the_model(const std::string& deck, std::size_t offset, std::size_t window_size)
{
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "overlay mode" : "plain mode");
        const deck_file file(deck, offset);
        const pass_result result = run_pass_on_file(file.fd(), window_size, overlay_mode);
        EXPECT_EQ(result.read_error, 0);
        EXPECT_TRUE(result.flushed);
        ASSERT_TRUE(same_bytes(
            result.output, reference_deck::renumbered(std::string_view(deck).substr(offset), overlay_mode)));
        EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(deck.size())) << "left at its end";
    }
}

TEST(MappedSeams, EveryLineOnEachSideOfASeam)
{
    std::string crlf = card("CRLF");
    crlf.back() = '\r';
    crlf += '\n';
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"an 80-column card", card("AT THE SEAM")},
        {"a short line", "SHORT^\n"},
        {"an empty line", "\n"},
        {"a CR LF card", crlf},
        {"a discard card", every_discard_pattern().front() + "\n"},
        {"an entry card", entry("E1", "X001").line()},
        {"a long line", "^LONG" + std::string(300, 'L') + "\n"},
    };
    const std::string after = entry("E2", "X002").line() + card("AFTER", "B001") + card("LAST^");
    for (const std::size_t window_size : {page, 2 * page}) {
        for (const std::size_t seam : {window_size, 2 * window_size}) {
            for (const auto& [name, line] : lines) {
                // Every start from one full line before the seam to just after it: the line
                // end, the CR, the mark all fall on each side of the seam in turn.
                for (std::size_t start = seam - line.size() - card_line; start <= seam + 2; ++start) {
                    SCOPED_TRACE(name + " at " + std::to_string(start) + ", window " +
                                 std::to_string(window_size) + ", seam " + std::to_string(seam));
                    expect_as_the_model(filler(start) + line + after, 0, window_size);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST(MappedSeams, FileEndingOnASeam)
{
    for (const std::size_t window_size : {page, 2 * page}) {
        for (const std::size_t seam : {window_size, 2 * window_size}) {
            for (std::size_t size = seam - 2; size <= seam + 2; ++size) {
                SCOPED_TRACE("size " + std::to_string(size) + ", window " + std::to_string(window_size));
                // The last line with its line end, and without one.
                expect_as_the_model(filler(size), 0, window_size);
                expect_as_the_model(filler(size - 4) + "END^", 0, window_size);
            }
        }
    }
}

TEST(MappedSeams, FromAnOffsetInTheFirstWindow)
{
    std::string deck;
    for (int i = 0; deck.size() < 5 * page; ++i)
        deck += mixed_line(i);
    const std::size_t window_size = 2 * page;
    for (const std::size_t offset : {std::size_t{1}, std::size_t{80}, std::size_t{81}, page - 1, page,
                                     page + 7, window_size - 40, window_size - 1}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        expect_as_the_model(deck, offset, window_size);
    }
}

} // namespace
