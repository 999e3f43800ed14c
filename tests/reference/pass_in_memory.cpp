// SPDX-License-Identifier: MIT
// The filter's pass run exactly as deck runs it, with memory in place of the descriptors.
#include "pass_in_memory.hpp"

#include "card_readers.hpp"
#include "explain_report.hpp"
#include "input.hpp"
#include "output.hpp"
#include "renumber_pass.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace deck;

// Bytes are served from the caller's memory, which must outlive the stream. A piece size of 0 is
// raised to 1: serve would otherwise return 0, its answer at the end of input, and a full deck
// would pass for an empty one.
memory_input::memory_input(std::string_view bytes, std::size_t piece_size) noexcept
    : input_stream(serve, this), rest_(bytes), piece_size_(std::max<std::size_t>(piece_size, 1))
{
}

std::size_t memory_input::serve(void* context, char* dest, std::size_t room, int& /*error*/) noexcept
{
    auto& self = *static_cast<memory_input*>(context);
    // 200 bytes in pieces of 81, given room enough, arrive as 81, 81, 38 and then 0.
    const std::size_t count = std::min({room, self.piece_size_, self.rest_.size()});
    std::memcpy(dest, self.rest_.data(), count);
    self.rest_.remove_prefix(count);
    return count;
}

memory_output::memory_output(std::string& text) noexcept
    : output_stream(
          [](void* context, const char* bytes, std::size_t count) noexcept {
              // Returning 0 reports success, so this sink never makes a flush fail; text must
              // outlive the stream.
              static_cast<std::string*>(context)->append(bytes, count);
              return 0;
          },
          &text)
{
}

namespace {

// Runs pass over fresh streams. The statics are shared by calls with the same type of pass, so
// such calls must not overlap or nest.
template <class run>
pass_result run_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode, run&& pass)
{
    // Each stream holds a whole block: too big for a stack under the sanitizers, and kept
    // from one run to the next, which spares the fuzzer an allocation per run.
    static std::optional<memory_input> in;
    static std::optional<memory_output> out;
    pass_result result;
    // emplace destroys the last run's stream and builds a new one in place, so no position or
    // error carries over.
    in.emplace(deck, piece_size);
    out.emplace(result.output);
    pass(*in, *out, overlay_mode);
    // What the output stream still buffers reaches result.output only here, so this must come
    // before the return.
    result.flushed = out->flush();
    result.read_error = in->error();
    return result;
}

} // namespace

pass_result renumber_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                               const reader_entry& reader)
{
    return run_in_memory(deck, piece_size, overlay_mode, reader.renumber);
}

pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                        const reader_entry& reader)
{
    return run_in_memory(deck, piece_size, overlay_mode,
                         [&reader](input_stream& in, output_stream& out, bool overlay_mode) {
                             explain_deck(reader, in, out, overlay_mode);
                         });
}

pass_result renumber_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    return renumber_in_memory(deck, piece_size, overlay_mode, best_card_reader());
}

pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    return run_explain(deck, piece_size, overlay_mode, best_card_reader());
}

// Keeps the table's order, so the front is the first reader this processor runs. The pointers
// refer to the table's own entries.
std::vector<const reader_entry*> readers_run_here()
{
    std::vector<const reader_entry*> readers;
    for (const reader_entry& reader : card_readers())
        if (reader.runs_here())
            readers.push_back(&reader);
    return readers;
}

// Reads from the descriptor's current offset; the caller keeps fd and closes it.
pass_result run_pass_on_file(int fd, std::size_t window_size, bool overlay_mode)
{
    static std::optional<input_stream> in;
    static std::optional<memory_output> out;
    pass_result result;
    in.emplace(fd, mapping_window{window_size});
    out.emplace(result.output);
    renumber_deck(*in, *out, overlay_mode);
    result.flushed = out->flush();
    result.read_error = in->error();
    in.reset();
    return result;
}

// The caller owns the descriptor returned, or gets -1 with errno set.
int new_unlinked_file()
{
#ifdef __wasi__
    // A WASI module is given no directory here, so it has no temporary file to make.
    errno = ENOTSUP;
    return -1;
#else
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkostemp overwrites the X's in place, so name then holds
    // the path to unlink.
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/deck-test-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // With its name gone, the file lasts until its last descriptor closes, even if the test
    // crashes.
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
#endif
}
