// Block-buffered byte streams over a file descriptor, or over memory for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes moved per system call, in each direction.
inline constexpr std::size_t stream_block_size = std::size_t{128} * 1024;

// Reads in blocks and lends out the bytes it holds; callers consume them in place.
class input_stream {
  public:
    explicit input_stream(int fd) noexcept;
    // Serves bytes in pieces of at most chunk_size, as a pipe would.
    input_stream(std::string_view bytes, std::size_t chunk_size) noexcept;
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // The buffered bytes not consumed yet.
    const char* data() const noexcept { return pos_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - pos_); }
    void consume(std::size_t count) noexcept { pos_ += count; }
    // Keeps the unconsumed bytes, moved to the front, and reads more after them.
    // False at end of input or on a failure, with nothing added.
    bool refill() noexcept;
    // The errno of the failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    std::size_t read_into(char* dest, std::size_t room) noexcept;

    int fd_ = -1;
    std::string_view source_;
    std::size_t chunk_size_ = 0;
    int error_ = 0;
    bool ended_ = false;
    const char* pos_;
    const char* end_;
    alignas(64) char buffer_[stream_block_size];
};

// Collects output in one fixed buffer and writes it out a block at a time.
// After the first failed write it drops everything, so callers need not check each card.
class output_stream {
  public:
    explicit output_stream(int fd) noexcept;
    // Appends every flushed block to sink. Defined here so that only the code that
    // collects output in memory (the tests) pulls in the string library.
    explicit output_stream(std::string& sink) noexcept
        : sink_([](void* text, const char* bytes, std::size_t count) {
              static_cast<std::string*>(text)->append(bytes, count);
          }),
          sink_context_(&sink), next_(buffer_), limit_(buffer_ + stream_block_size)
    {
    }
    output_stream(const output_stream&) = delete;
    output_stream& operator=(const output_stream&) = delete;

    // Room for count bytes (at most stream_block_size), flushing first if the buffer lacks it.
    char* reserve(std::size_t count) noexcept
    {
        if (static_cast<std::size_t>(limit_ - next_) < count)
            flush();
        return next_;
    }
    void commit(std::size_t count) noexcept { next_ += count; }
    void write(std::string_view text) noexcept;
    // Writes out what is buffered; false once any write has failed.
    bool flush() noexcept;
    bool failed() const noexcept { return error_ != 0; }
    // The errno of the failed write, or 0.
    int error() const noexcept { return error_; }

  private:
    int fd_ = -1;
    void (*sink_)(void* context, const char* bytes, std::size_t count) = nullptr;
    void* sink_context_ = nullptr;
    int error_ = 0;
    char* next_;
    char* limit_;
    alignas(64) char buffer_[stream_block_size];
};
