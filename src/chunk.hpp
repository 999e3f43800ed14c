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
// byte, and the place of its first one in memory order.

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
        const std::uint64_t first = bytes.word[0] & top_bits;
        return first != 0 ? first_in_word(first) : 8 + first_in_word(bytes.word[1] & top_bits);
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
        return static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(bytes))));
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
        // Narrowed to four bits a byte, the mask fits one 64-bit lane.
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(bytes), 4);
        const std::uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
        return static_cast<std::size_t>(std::countr_zero(bits)) / 4;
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
