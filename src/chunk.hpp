// SPDX-License-Identifier: MIT
// The vector layers the card reader is written over: plain C++, SSE2, NEON and AVX2, each a
// few operations on chunks of its own width.
#pragma once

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
#if (defined(__x86_64__) || defined(__i386__)) && !defined(DECK_PORTABLE)
#include <immintrin.h>
#define DECK_HAVE_AVX2 1
#endif

namespace deck {

// Every layer, for a run of `bytes` bytes that its loads and stores round up to whole chunks:
// - width, the bytes of one chunk, and chunk, its type; repeated(chunk, byte) makes a chunk
//   of one byte repeated, which is what the operations below take for a byte, by reference,
//   so that no vector crosses a call between code built for different instruction sets;
// - copy_and_scan<bytes, marked>(from, to, end, mark): copies the chunks that hold the first
//   bytes from `from` to `to`, and returns what it saw in them: first_end(), the place of the
//   first end byte among the first bytes, or bytes when none is; may_hold_mark, true when the
//   first marked bytes hold the mark byte, and possibly when only a byte a little past them
//   does;
// - first_equal<bytes>(from, byte): the place of the first of the bytes equal to byte, or
//   bytes when none is; its loads stay within them;
// - fill<bytes>(to, byte): the byte stored over the chunks that hold bytes from `to` on;
// - replace<bytes>(at, old_byte, new_byte): each old byte among the bytes made a new one;
//   the other bytes of the chunks that hold them are stored back as they were.

template <std::size_t width> constexpr std::size_t chunks_for(std::size_t bytes)
{
    return (bytes + width - 1) / width;
}

// Plain C++: libc's memcpy and memchr, which beat any chain of words written here.
struct portable_chunks {
    static constexpr std::size_t width = 16;
    // A chunk of one byte repeated is the byte.
    using chunk = char;
    static void repeated(chunk& to, char byte) noexcept { to = byte; }

    template <std::size_t bytes> struct scan {
        std::size_t end_at;
        bool may_hold_mark;
        std::size_t first_end() const noexcept { return end_at; }
    };

    template <std::size_t bytes, std::size_t marked>
    static scan<bytes> copy_and_scan(const char* from, char* to, const char& end, const char& mark) noexcept
    {
        std::memcpy(to, from, chunks_for<width>(bytes) * width);
        return {first_equal<bytes>(from, end), std::memchr(from, mark, marked) != nullptr};
    }
    template <std::size_t bytes> static std::size_t first_equal(const char* from, const char& byte) noexcept
    {
        const void* found = std::memchr(from, byte, bytes);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : bytes;
    }
    template <std::size_t bytes> static void fill(char* to, const char& byte) noexcept
    {
        std::memset(to, byte, chunks_for<width>(bytes) * width);
    }
    template <std::size_t bytes>
    static void replace(char* at, const char& old_byte, const char& new_byte) noexcept
    {
        // Without a branch on each byte, the compiler makes the loop a few word steps.
        for (char* byte = at; byte != at + bytes; ++byte)
            *byte = *byte == old_byte ? new_byte : *byte;
    }
};

// A chunk's worth of a mask of its first bytes, for a vector layer to load.
template <std::size_t width> struct chunk_bytes {
    alignas(width) char bytes[width];
};
template <std::size_t width, std::size_t count>
inline constexpr chunk_bytes<width> first_bytes_mask = [] {
    chunk_bytes<width> mask{};
    for (std::size_t at = 0; at < count; ++at)
        mask.bytes[at] = static_cast<char>(0xff);
    return mask;
}();

// The layers of 16-byte vector registers, in the baseline instruction set, written once over
// its few operations: load (any address) and load_aligned (a constant's), store, a chunk of
// one byte repeated, the mask of the bytes where two chunks are equal, the union and
// intersection of two masks, a select of bytes by a mask, and the bits of a mask as an
// integer, one bit a byte in memory order. `ops` gives them, with its width.
template <class ops> struct vector_chunks {
    static constexpr std::size_t width = ops::width;
    using chunk = typename ops::chunk;

    // Most runs without an end are told by the union of their masks; a short line compares
    // again, for keeping the masks would cost every line a copy of each.
    template <std::size_t bytes> struct scan {
        const char* from;
        chunk end;
        bool any_end;
        bool may_hold_mark;

        std::size_t first_end() const noexcept
        {
            if (!any_end)
                return bytes;
            // The masks of 64 bytes fill a word: one count of trailing zeros looks at them all.
            constexpr std::size_t per_word = 64 / width;
            constexpr std::size_t count = chunks_for<width>(bytes);
            static_assert(count > per_word && count <= 2 * per_word);
            std::uint64_t word = 0;
            for (std::size_t at = 0; at < per_word; ++at)
                word |= end_bits(at) << (at * width);
            if (word != 0)
                return static_cast<std::size_t>(std::countr_zero(word));
            word = 0;
            for (std::size_t at = per_word; at < count; ++at)
                word |= end_bits(at) << ((at - per_word) * width);
            return per_word * width + static_cast<std::size_t>(std::countr_zero(word));
        }

      private:
        std::uint64_t end_bits(std::size_t at) const noexcept
        {
            return ops::bits(within<bytes>(at, ops::equal(ops::load(from + at * width), end)));
        }
    };

    // The byte hidden from the optimiser: a chunk of a known byte is a constant, which it
    // builds anew after every call that may clobber vector registers; this one it makes once
    // and keeps, in a register or on the stack, where a load folds into the instruction that
    // uses it.
    static void repeated(chunk& to, char byte) noexcept
    {
        __asm__("" : "+r"(byte));
        to = ops::repeated(byte);
    }

    // Each chunk is loaded once, both to be copied and to be compared.
    template <std::size_t bytes, std::size_t marked>
    static scan<bytes> copy_and_scan(const char* from, char* to, const chunk& end, const chunk& mark) noexcept
    {
        chunk ends = ops::repeated(0);
        chunk marks = ops::repeated(0);
        for (std::size_t at = 0; at < chunks_for<width>(bytes); ++at) {
            const chunk loaded = ops::load(from + at * width);
            ops::store(to + at * width, loaded);
            ends = ops::either(ends, within<bytes>(at, ops::equal(loaded, end)));
            // A mark in the rest of the last marked chunk costs a needless look less often
            // than clearing it would cost every time.
            if (at < chunks_for<width>(marked))
                marks = ops::either(marks, ops::equal(loaded, mark));
        }
        return {from, end, ops::bits(ends) != 0, ops::bits(marks) != 0};
    }
    template <std::size_t bytes> static std::size_t first_equal(const char* from, const chunk& byte) noexcept
    {
        static_assert(bytes == width);
        const std::uint64_t bits = ops::bits(ops::equal(ops::load(from), byte));
        return bits != 0 ? static_cast<std::size_t>(std::countr_zero(bits)) : bytes;
    }
    template <std::size_t bytes> static void fill(char* to, const chunk& byte) noexcept
    {
        for (std::size_t at = 0; at < chunks_for<width>(bytes); ++at)
            ops::store(to + at * width, byte);
    }
    template <std::size_t bytes>
    static void replace(char* at, const chunk& old_byte, const chunk& new_byte) noexcept
    {
        for (std::size_t chunk_at = 0; chunk_at < chunks_for<width>(bytes); ++chunk_at) {
            char* const place = at + chunk_at * width;
            const chunk loaded = ops::load(place);
            ops::store(place,
                       ops::select(within<bytes>(chunk_at, ops::equal(loaded, old_byte)), new_byte, loaded));
        }
    }

  private:
    // The mask of chunk `at` of a run, with the bytes past the run cleared.
    template <std::size_t bytes> static chunk within(std::size_t at, chunk mask) noexcept
    {
        if constexpr (bytes % width != 0) {
            if (at == bytes / width)
                return ops::both(mask, ops::load_aligned(first_bytes_mask<width, bytes % width>.bytes));
        }
        return mask;
    }
};

#if defined(__SSE2__)
struct sse2_ops {
    static constexpr std::size_t width = 16;
    using chunk = __m128i;

    static chunk load(const char* from) noexcept
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    static chunk repeated(char byte) noexcept { return _mm_set1_epi8(byte); }
    static chunk load_aligned(const char* from) noexcept
    {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(from));
    }
    static void store(char* to, chunk bytes) noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    }
    static chunk equal(chunk a, chunk b) noexcept { return _mm_cmpeq_epi8(a, b); }
    static chunk either(chunk a, chunk b) noexcept { return _mm_or_si128(a, b); }
    static chunk both(chunk a, chunk b) noexcept { return _mm_and_si128(a, b); }
    // Where mask is set, from `set`; elsewhere from `clear`.
    static chunk select(chunk mask, chunk set, chunk clear) noexcept
    {
        return _mm_or_si128(_mm_and_si128(mask, set), _mm_andnot_si128(mask, clear));
    }
    static std::uint64_t bits(chunk mask) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
};
using sse2_chunks = vector_chunks<sse2_ops>;
#endif

#if defined(DECK_HAVE_NEON)
struct neon_ops {
    static constexpr std::size_t width = 16;
    using chunk = uint8x16_t;

    static chunk load(const char* from) noexcept
    {
        return vld1q_u8(reinterpret_cast<const std::uint8_t*>(from));
    }
    static chunk repeated(char byte) noexcept { return vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
    static chunk load_aligned(const char* from) noexcept { return load(from); }
    static void store(char* to, chunk bytes) noexcept
    {
        vst1q_u8(reinterpret_cast<std::uint8_t*>(to), bytes);
    }
    static chunk equal(chunk a, chunk b) noexcept { return vceqq_u8(a, b); }
    static chunk either(chunk a, chunk b) noexcept { return vorrq_u8(a, b); }
    static chunk both(chunk a, chunk b) noexcept { return vandq_u8(a, b); }
    static chunk select(chunk mask, chunk set, chunk clear) noexcept { return vbslq_u8(mask, set, clear); }
    static std::uint64_t bits(chunk mask) noexcept
    {
        // One bit of each byte, gathered by weighting the bytes of each half and adding them up.
        constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t weighted = vandq_u8(mask, vld1q_u8(weights));
        return vaddv_u8(vget_low_u8(weighted)) | std::uint64_t{vaddv_u8(vget_high_u8(weighted))} << 8;
    }
};
using neon_chunks = vector_chunks<neon_ops>;
#endif

#if defined(DECK_HAVE_AVX2)
// Every function marked so that the compiler may use AVX2 in these alone, and in those they
// are inlined into: the code a processor without it runs stays free of it. A run's masks are
// kept: two fill the word that tells most short lines, and a full line needs the third.
#define DECK_TARGET_AVX2 __attribute__((target("avx2")))

struct avx2_chunks {
    static constexpr std::size_t width = 32;
    using chunk = __m256i;

    template <std::size_t bytes> struct scan {
        std::size_t end_at;
        bool may_hold_mark;
        std::size_t first_end() const noexcept { return end_at; }
    };

    DECK_TARGET_AVX2 static void repeated(chunk& to, char byte) noexcept
    {
        __asm__("" : "+r"(byte));
        to = _mm256_set1_epi8(byte);
    }

    template <std::size_t bytes, std::size_t marked>
    DECK_TARGET_AVX2 static scan<bytes> copy_and_scan(const char* from, char* to, const chunk& end,
                                                      const chunk& mark) noexcept
    {
        static_assert(bytes > 2 * width && bytes <= 3 * width && marked > width && marked <= 2 * width);
        const chunk loaded[3] = {load(from), load(from + width), load(from + 2 * width)};
        for (std::size_t at = 0; at < 3; ++at)
            store(to + at * width, loaded[at]);
        const bool may_hold_mark = bits(_mm256_or_si256(_mm256_cmpeq_epi8(loaded[0], mark),
                                                        _mm256_cmpeq_epi8(loaded[1], mark))) != 0;
        const std::uint64_t word =
            bits(_mm256_cmpeq_epi8(loaded[0], end)) | bits(_mm256_cmpeq_epi8(loaded[1], end)) << width;
        // Most lines of most decks are full: theirs is the path that runs straight on.
        if (word != 0) [[unlikely]]
            return {static_cast<std::size_t>(std::countr_zero(word)), may_hold_mark};
        const std::uint64_t rest =
            bits(_mm256_cmpeq_epi8(loaded[2], end)) & ((std::uint64_t{1} << (bytes - 2 * width)) - 1);
        if (rest == 0)
            return {bytes, may_hold_mark};
        return {2 * width + static_cast<std::size_t>(std::countr_zero(rest)), may_hold_mark};
    }
    // At most half a chunk.
    template <std::size_t bytes>
    DECK_TARGET_AVX2 static std::size_t first_equal(const char* from, const chunk& byte) noexcept
    {
        static_assert(bytes <= width / 2);
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const auto found =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(loaded, _mm256_castsi256_si128(byte))));
        return static_cast<std::size_t>(std::countr_zero(found | 1U << bytes));
    }
    template <std::size_t bytes> DECK_TARGET_AVX2 static void fill(char* to, const chunk& byte) noexcept
    {
        for (std::size_t at = 0; at < chunks_for<width>(bytes); ++at)
            store(to + at * width, byte);
    }
    template <std::size_t bytes>
    DECK_TARGET_AVX2 static void replace(char* at, const chunk& old_byte, const chunk& new_byte) noexcept
    {
        static_assert(bytes > width && bytes < 2 * width);
        const chunk first = load(at);
        const chunk second = load(at + width);
        const chunk in_run =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(first_bytes_mask<width, bytes - width>.bytes));
        store(at, _mm256_blendv_epi8(first, new_byte, _mm256_cmpeq_epi8(first, old_byte)));
        store(at + width, _mm256_blendv_epi8(second, new_byte,
                                             _mm256_and_si256(_mm256_cmpeq_epi8(second, old_byte), in_run)));
    }

  private:
    DECK_TARGET_AVX2 static chunk load(const char* from) noexcept
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    DECK_TARGET_AVX2 static void store(char* to, chunk bytes) noexcept
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
    }
    DECK_TARGET_AVX2 static std::uint64_t bits(chunk mask) noexcept
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
    }
};
#endif

} // namespace deck
