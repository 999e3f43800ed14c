// SPDX-License-Identifier: MIT
// Sixteen bytes at a time: the few vector operations the card reader is written over.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define DECK_HAVE_NEON 1
#endif

inline constexpr std::size_t chunk_size = 16;

// Each implementation: load and store a chunk, a chunk of one byte repeated, the mask of
// the bytes where two chunks are equal, the union of two masks, whether a mask holds any
// byte, and the place of its first one in memory order (chunk_size when it holds none);
// first_equal, the place of the first byte equal to a given one in several chunks in a
// row (their size in all when none is); and copy_and_scan, below.

// What copy_and_scan<count, marked> finds in the chunks it copies.
struct copy_scan {
    // Whether they hold an end byte.
    bool any_end;
    // True when the first marked bytes hold a mark byte; may also be when only a byte a
    // little past them does.
    bool may_hold_mark;
};

// copy_and_scan for the layers whose masks are cheap: each chunk is loaded once, both to
// be copied and to be compared.
template <class Chunks, std::size_t count, std::size_t marked>
inline copy_scan copy_and_scan_by_masks(const char* from, char* to, char end, char mark) noexcept
{
    const typename Chunks::chunk end_byte = Chunks::repeated(end);
    const typename Chunks::chunk mark_byte = Chunks::repeated(mark);
    typename Chunks::mask any_end = Chunks::none();
    typename Chunks::mask any_mark = Chunks::none();
    for (std::size_t at = 0; at < count * chunk_size; at += chunk_size) {
        const typename Chunks::chunk bytes = Chunks::load(from + at);
        Chunks::store(to + at, bytes);
        any_end = Chunks::either(any_end, Chunks::equal(bytes, end_byte));
        if (at < marked)
            any_mark = Chunks::either(any_mark, Chunks::equal(bytes, mark_byte));
    }
    return {Chunks::any(any_end), Chunks::any(any_mark)};
}

// Plain C++ on two 64-bit words, for either byte order.
struct portable_chunks {
    struct chunk {
        std::array<std::uint64_t, 2> word;
    };
    // The top bit of each byte marks a match; the other bits mean nothing.
    using mask = chunk;

    static chunk load(const char* from) noexcept
    {
        chunk loaded;
        std::memcpy(loaded.word.data(), from, chunk_size);
        return loaded;
    }
    static void store(char* to, chunk bytes) noexcept { std::memcpy(to, bytes.word.data(), chunk_size); }
    static chunk repeated(char byte) noexcept
    {
        const std::uint64_t word = ones * static_cast<unsigned char>(byte);
        return {{word, word}};
    }
    static mask equal(chunk a, chunk b) noexcept
    {
        return {{zero_bytes(a.word[0] ^ b.word[0]), zero_bytes(a.word[1] ^ b.word[1])}};
    }
    static mask either(mask a, mask b) noexcept { return {{a.word[0] | b.word[0], a.word[1] | b.word[1]}}; }
    static mask none() noexcept { return {{0, 0}}; }
    static bool any(mask bytes) noexcept { return ((bytes.word[0] | bytes.word[1]) & top_bits) != 0; }
    static std::size_t first_set(mask bytes) noexcept
    {
        // A word without one counts its 64 bits, 8 bytes: then the second word's count adds on.
        const std::size_t in_first = first_in_word(bytes.word[0] & top_bits);
        return in_first + (in_first == 8 ? first_in_word(bytes.word[1] & top_bits) : 0);
    }
    // libc's memchr is faster here than a chain of two-word chunks.
    template <std::size_t count> static std::size_t first_equal(const char* from, char byte) noexcept
    {
        const void* found = std::memchr(from, byte, count * chunk_size);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from)
                                : count * chunk_size;
    }
    // Copies count chunks from `from` to `to` and scans them (see copy_scan). libc's
    // memcpy and memchr beat SWAR over two words.
    template <std::size_t count, std::size_t marked>
    static copy_scan copy_and_scan(const char* from, char* to, char end, char mark) noexcept
    {
        std::memcpy(to, from, count * chunk_size);
        return {std::memchr(from, end, count * chunk_size) != nullptr,
                std::memchr(from, mark, marked) != nullptr};
    }

  private:
    static constexpr std::uint64_t ones = 0x0101010101010101U;
    static constexpr std::uint64_t top_bits = 0x8080808080808080U;
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    static constexpr bool little_endian = std::endian::native == std::endian::little;

    // The top bit of each zero byte. The short form may also mark a byte after a zero
    // byte, where the borrow runs on, but never the first one: in memory order that is
    // the lowest byte of a little-endian word. A big-endian word needs the exact form,
    // where no carry crosses from byte to byte.
    static std::uint64_t zero_bytes(std::uint64_t word) noexcept
    {
        if constexpr (little_endian)
            return (word - ones) & ~word;
        else
            return ~(((word & ~top_bits) + ~top_bits) | word);
    }
    static std::size_t first_in_word(std::uint64_t bits) noexcept
    {
        return static_cast<std::size_t>(little_endian ? std::countr_zero(bits) : std::countl_zero(bits)) / 8;
    }
};

#if defined(__SSE2__)
struct sse2_chunks {
    using chunk = __m128i;
    using mask = __m128i;

    static chunk load(const char* from) noexcept
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    static void store(char* to, chunk bytes) noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    }
    static chunk repeated(char byte) noexcept { return _mm_set1_epi8(byte); }
    static mask equal(chunk a, chunk b) noexcept { return _mm_cmpeq_epi8(a, b); }
    static mask either(mask a, mask b) noexcept { return _mm_or_si128(a, b); }
    static mask none() noexcept { return _mm_setzero_si128(); }
    static bool any(mask bytes) noexcept { return _mm_movemask_epi8(bytes) != 0; }
    static std::size_t first_set(mask bytes) noexcept
    {
        constexpr unsigned past_last = 1U << chunk_size;
        return static_cast<std::size_t>(
            std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(bytes)) | past_last));
    }
    // The masks of four chunks fill a 64-bit word: one count of trailing zeros looks at
    // all four, and most lines end within them.
    template <std::size_t count> static std::size_t first_equal(const char* from, char byte) noexcept
    {
        constexpr std::size_t per_word = 4;
        static_assert(count > per_word && count <= 2 * per_word);
        const auto bits = [from, byte](std::size_t first, std::size_t last) {
            std::uint64_t word = 0;
            for (std::size_t at = first; at < last; ++at)
                word |= std::uint64_t{static_cast<unsigned>(
                            _mm_movemask_epi8(equal(load(from + at * chunk_size), repeated(byte))))}
                        << ((at - first) * chunk_size);
            return word;
        };
        if (const std::uint64_t first_four = bits(0, per_word); first_four != 0)
            return static_cast<std::size_t>(std::countr_zero(first_four));
        // A bit past the last chunk stands for none.
        const std::uint64_t rest = bits(per_word, count) | std::uint64_t{1}
                                                               << ((count - per_word) * chunk_size);
        return per_word * chunk_size + static_cast<std::size_t>(std::countr_zero(rest));
    }
    template <std::size_t count, std::size_t marked>
    static copy_scan copy_and_scan(const char* from, char* to, char end, char mark) noexcept
    {
        return copy_and_scan_by_masks<sse2_chunks, count, marked>(from, to, end, mark);
    }
};
#endif

#if defined(DECK_HAVE_NEON)
struct neon_chunks {
    using chunk = uint8x16_t;
    using mask = uint8x16_t;

    static chunk load(const char* from) noexcept
    {
        return vld1q_u8(reinterpret_cast<const std::uint8_t*>(from));
    }
    static void store(char* to, chunk bytes) noexcept
    {
        vst1q_u8(reinterpret_cast<std::uint8_t*>(to), bytes);
    }
    static chunk repeated(char byte) noexcept { return vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
    static mask equal(chunk a, chunk b) noexcept { return vceqq_u8(a, b); }
    static mask either(mask a, mask b) noexcept { return vorrq_u8(a, b); }
    static mask none() noexcept { return vdupq_n_u8(0); }
    static bool any(mask bytes) noexcept { return vmaxvq_u8(bytes) != 0; }
    static std::size_t first_set(mask bytes) noexcept
    {
        // Narrowed to four bits a byte, the mask fits one 64-bit lane; none set counts 64.
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(bytes), 4);
        const std::uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
        return static_cast<std::size_t>(std::countr_zero(bits)) / 4;
    }
    // Each chunk, the last first, passes on what those after it found: which chunk holds
    // the byte costs no branch.
    template <std::size_t count> static std::size_t first_equal(const char* from, char byte) noexcept
    {
        std::size_t first = count * chunk_size;
        for (std::size_t at = count; at-- > 0;) {
            const std::size_t in_chunk = first_set(equal(load(from + at * chunk_size), repeated(byte)));
            first = in_chunk < chunk_size ? at * chunk_size + in_chunk : first;
        }
        return first;
    }
    template <std::size_t count, std::size_t marked>
    static copy_scan copy_and_scan(const char* from, char* to, char end, char mark) noexcept
    {
        return copy_and_scan_by_masks<neon_chunks, count, marked>(from, to, end, mark);
    }
};
#endif

// The one the reader uses: the machine's own, unless the build asks for the portable one.
#if defined(__SSE2__) && !defined(DECK_PORTABLE)
using chunks = sse2_chunks;
#elif defined(DECK_HAVE_NEON) && !defined(DECK_PORTABLE)
using chunks = neon_chunks;
#else
using chunks = portable_chunks;
#endif
