// SPDX-License-Identifier: MIT
// The input's promise to the card reader: a window from any unread byte, its end padded with
// line ends, only the lines read whole after a failed read, and the move past a long line.
#include "input.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <vector>

namespace {

using namespace deck;

// Hands out the bytes a few at a time, then fails with EIO when `fails`, or ends.
struct piecewise_input {
    std::string_view rest;
    std::size_t piece;
    bool fails;

    static std::size_t serve(void* context, char* dest, std::size_t room, int& error) noexcept
    {
        auto& self = *static_cast<piecewise_input*>(context);
        const std::size_t count = std::min({room, self.piece, self.rest.size()});
        if (count == 0 && self.fails)
            error = EIO;
        std::memcpy(dest, self.rest.data(), count);
        self.rest.remove_prefix(count);
        return count;
    }
};

// Too big for the stack under the sanitizers.
std::optional<input_stream> stream;

input_stream& stream_over(piecewise_input& source)
{
    stream.emplace(piecewise_input::serve, &source);
    return *stream;
}

// What the windows show, one byte on at a time: each must be the input from that byte, then
// line ends to the window's end. Returns the bytes the windows started at.
std::string walk(input_stream& in, std::string_view expected)
{
    std::string seen;
    read_position at = in.position();
    for (std::size_t step = 0; step <= expected.size() + 1; ++step) {
        if (!at.has_window())
            at = in.next_window(at);
        if (!at.has_window())
            break;
        const std::size_t left = expected.size() - std::min(seen.size(), expected.size());
        const std::size_t kept = std::min(left, read_window);
        EXPECT_EQ(std::string_view(at.data(), kept), expected.substr(seen.size(), kept)) << seen.size();
        EXPECT_EQ(std::string(at.data() + kept, read_window - kept), std::string(read_window - kept, '\n'))
            << seen.size();
        seen += *at.data();
        at = at.moved_to(at.data() + 1);
    }
    return seen;
}

TEST(InputWindow, AWindowFromEveryByteAndTheEndPadded)
{
    std::string input;
    for (int line = 0; input.size() < 3 * read_window; ++line)
        input += std::string(static_cast<std::size_t>(line % 7) * 9, 'a' + line % 26) + "\n";
    const std::vector<std::string> inputs = {"", "x", "no line end", input, input + "cut"};
    for (const std::string& bytes : inputs) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, read_window - 1, read_window + 3}) {
            SCOPED_TRACE(bytes.size());
            SCOPED_TRACE(piece);
            piecewise_input source{bytes, piece, false};
            input_stream& in = stream_over(source);
            EXPECT_EQ(walk(in, bytes), bytes);
            EXPECT_EQ(in.error(), 0);
        }
    }
}

TEST(InputWindow, AfterAFailedReadOnlyTheLinesReadWhole)
{
    const std::string whole = "first line\nsecond\n";
    for (const std::string& cut : {std::string{}, std::string("a line the failure cut")}) {
        SCOPED_TRACE(cut);
        const std::string bytes = whole + cut;
        piecewise_input source{bytes, 3, true};
        input_stream& in = stream_over(source);
        EXPECT_EQ(walk(in, whole), whole);
        EXPECT_EQ(in.error(), EIO);
    }
    // Nothing read whole: no window at all.
    piecewise_input source{"cut", 3, true};
    input_stream& in = stream_over(source);
    EXPECT_FALSE(in.next_window(in.position()).has_window());
    EXPECT_EQ(in.error(), EIO);
}

TEST(InputWindow, PastALongLineAcrossRefills)
{
    const std::string long_line = std::string(5 * read_window + 3, 'x');
    struct row {
        const char* name;
        std::string input;
        bool fails;
        std::optional<std::string> after; // the bytes from the position past the line; none when lost
    };
    const std::vector<row> rows = {
        {"a line end, then more", long_line + "\nNEXT\n", false, "NEXT\n"},
        {"the input's last line", long_line + "\n", false, ""},
        {"a last line without a line end", long_line, false, ""},
        {"a line the failure cut", long_line, true, std::nullopt},
        {"a line read whole before the failure", long_line + "\nNE", true, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        piecewise_input source{r.input, 7, r.fails};
        input_stream& in = stream_over(source);
        const read_position start = in.next_window(in.position());
        ASSERT_TRUE(start.has_window());
        const std::optional<read_position> past = in.past_line(start.moved_to(start.data() + 10));
        ASSERT_EQ(past.has_value(), r.after.has_value());
        if (!past)
            continue;
        std::string rest;
        for (read_position at = *past; rest.size() <= r.input.size(); at = at.moved_to(at.data() + 1)) {
            if (!at.has_window())
                at = in.next_window(at);
            if (!at.has_window())
                break;
            rest += *at.data();
        }
        EXPECT_EQ(rest, *r.after);
    }
}

// The bytes from at to the end of input, a window looked at from each of them.
std::string rest_of(input_stream& in, read_position at, std::size_t most)
{
    std::string rest;
    while (rest.size() <= most) {
        if (!at.has_window())
            at = in.next_window(at);
        if (!at.has_window())
            break;
        rest += *at.data();
        at = at.moved_to(at.data() + 1);
    }
    return rest;
}

// Lines of 11 bytes that fill exactly size bytes, a shorter one first.
std::string lines_of(std::size_t size)
{
    std::string lines;
    if (size % 11 != 0)
        lines = std::string(size % 11 - 1, 'f') + "\n";
    for (int i = 0; lines.size() < size; ++i)
        lines += std::to_string(1000000000 + i) + "\n";
    return lines;
}

// A regular file is read up to the size it had at the start, where its last read may be of a
// single byte: lines appended after the first read are not input, and a file cut by one byte
// is a failed read. A memfd, which is read, not mapped.
TEST(InputWindow, AFileReadToTheSizeItHadAtTheStart)
{
    // The first read takes a block, each later one the block less what is kept, which is one
    // byte short of a window as this walk goes.
    constexpr std::size_t first_read = stream_block_size;
    constexpr std::size_t later_read = stream_block_size - (read_window - 1);
    const std::string appended = "APPENDED\nMORE\n";
    struct row {
        const char* name;
        std::size_t size;
        std::string appended;
        std::size_t cut; // bytes cut from the end after the first read
    };
    const std::vector<row> rows = {
        {"one byte left for the second read", first_read + 1, "", 0},
        {"one byte left for the third read", first_read + later_read + 1, "", 0},
        {"one byte left for the second read, lines appended", first_read + 1, appended, 0},
        {"one byte left for the third read, lines appended", first_read + later_read + 1, appended, 0},
        {"cut by one byte, one left for the last read", first_read + 2, "", 1},
        {"cut by one byte", first_read + later_read + 2, "", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bytes = lines_of(r.size);
        const int fd = ::memfd_create("deck-input", MFD_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        stream.emplace(fd);
        const read_position at = stream->next_window(stream->position());
        ASSERT_TRUE(at.has_window());
        ASSERT_EQ(::pwrite(fd, r.appended.data(), r.appended.size(), static_cast<off_t>(bytes.size())),
                  static_cast<ssize_t>(r.appended.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size() + r.appended.size() - r.cut)), 0);
        const std::string rest = rest_of(*stream, at, bytes.size());
        // After a failed read, the lines read whole.
        const std::string kept = bytes.substr(0, bytes.size() - r.cut);
        EXPECT_EQ(rest, r.cut == 0 ? bytes : kept.substr(0, kept.rfind('\n') + 1));
        EXPECT_EQ(stream->error(), r.cut == 0 ? 0 : EIO);
        stream.reset();
        ::close(fd);
    }
}

} // namespace
