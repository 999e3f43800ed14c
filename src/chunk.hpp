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
// - width: the bytes of one chunk; chunk, its type, and repeated(byte), a chunk of one byte
//   repeated, which is what the operations below take for a byte;
// - copy_and_scan<bytes, marked>(from, to, end, mark): copies the chunks that hold the first
//   bytes from `from` to `to`, and returns what it saw in them: first_end(), the place of the
//   first end byte among the first bytes, or bytes when none is; may_hold_mark, true when the first marked
//   bytes hold the mark byte, and possibly when only a byte a little past them does;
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
    static chunk repeated(char byte) noexcept { return byte; }

    template <std::size_t bytes> struct scan {
        std::size_t end_at;
        bool may_hold_mark;
        std::size_t first_end() const noexcept { return end_at; }
    };

    template <std::size_t bytes, std::size_t marked>
    static scan<bytes> copy_and_scan(const char* from, char* to, char end, char mark) noexcept
    {
        std::memcpy(to, from, chunks_for<width>(bytes) * width);
        return {first_equal<bytes>(from, end), std::memchr(from, mark, marked) != nullptr};
    }
    template <std::size_t bytes> static std::size_t first_equal(const char* from, char byte) noexcept
    {
        const void* found = std::memchr(from, byte, bytes);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : bytes;
    }
    template <std::size_t bytes> static void fill(char* to, char byte) noexcept
    {
        std::memset(to, byte, chunks_for<width>(bytes) * width);
    }
    template <std::size_t bytes> static void replace(char* at, char old_byte, char new_byte) noexcept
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

// The layers of vector registers, written once over an instruction set's few operations:
// load (any address) and load_aligned (a constant's), store, a chunk of one byte repeated, the mask of the
// bytes where two chunks are equal, the union and intersection of two masks, a select of bytes by a mask, and
// the bits of a mask as an integer, one bit a byte in memory order. `ops` gives them, with its width and
// whether a scan tests the union of its masks first.
template <class ops> struct vector_chunks {
    static constexpr std::size_t width = ops::width;
    using chunk = typename ops::chunk;

    template <std::size_t bytes> struct scan {
        static constexpr std::size_t count = chunks_for<width>(bytes);
        // The masks of 64 bytes fill a word: one count of trailing zeros looks at all of them.
        static constexpr std::size_t per_word = 64 / width;
        static_assert(count > per_word && count <= 2 * per_word);

        const char* from;
        chunk end;
        // Kept where a word takes few masks; elsewhere a short line compares again, for
        // keeping them costs every line a copy of each.
        chunk ends[ops::union_first ? 1 : count];
        bool any_end;
        bool may_hold_mark;

        [[gnu::always_inline]] std::size_t first_end() const noexcept
        {
            // Where a word takes many masks, most runs without an end are told by their union.
            if constexpr (ops::union_first) {
                if (!any_end)
                    return bytes;
            }
            std::uint64_t word = 0;
            for (std::size_t at = 0; at < per_word; ++at)
                word |= ops::bits(end_mask(at)) << (at * width);
            if (word != 0)
                return static_cast<std::size_t>(std::countr_zero(word));
            std::uint64_t rest = 0;
            for (std::size_t at = per_word; at < count; ++at)
                rest |= ops::bits(end_mask(at)) << ((at - per_word) * width);
            // With the union tested, there is an end in the rest.
            if (!ops::union_first && rest == 0)
                return bytes;
            return per_word * width + static_cast<std::size_t>(std::countr_zero(rest));
        }

      private:
        [[gnu::always_inline]] chunk end_mask(std::size_t at) const noexcept
        {
            if constexpr (ops::union_first)
                return within<bytes>(at, ops::equal(ops::load(from + at * width), end));
            else
                return ends[at];
        }
    };

    // The byte hidden from the optimiser: a chunk of a known byte is a constant, which it
    // builds anew after every call that may clobber vector registers; this one it makes once
    // and keeps, in a register or on the stack, where a load folds into the instruction that
    // uses it.
    static chunk repeated(char byte) noexcept
    {
        __asm__("" : "+r"(byte));
        return ops::repeated(byte);
    }

    // Each chunk is loaded once, both to be copied and to be compared.
    template <std::size_t bytes, std::size_t marked>
    [[gnu::always_inline]] static scan<bytes> copy_and_scan(const char* from, char* to, chunk end,
                                                            chunk mark) noexcept
    {
        constexpr std::size_t count = scan<bytes>::count;
        constexpr std::size_t marked_count = chunks_for<width>(marked);
        static_assert(marked_count <= count);
        scan<bytes> found;
        found.from = from;
        found.end = end;
        chunk marks = ops::repeated(0);
        chunk all_ends = ops::repeated(0);
        for (std::size_t at = 0; at < count; ++at) {
            const chunk loaded = ops::load(from + at * width);
            ops::store(to + at * width, loaded);
            const chunk ends = within<bytes>(at, ops::equal(loaded, end));
            if constexpr (!ops::union_first)
                found.ends[at] = ends;
            all_ends = ops::either(all_ends, ends);
            // A mark in the rest of the last marked chunk costs a needless look less often
            // than clearing it would cost every time.
            if (at < marked_count)
                marks = ops::either(marks, ops::equal(loaded, mark));
        }
        found.any_end = ops::bits(all_ends) != 0;
        found.may_hold_mark = ops::bits(marks) != 0;
        return found;
    }
    template <std::size_t bytes>
    [[gnu::always_inline]] static std::size_t first_equal(const char* from, chunk byte) noexcept
    {
        static_assert(bytes % width == 0 || bytes < width);
        if constexpr (bytes < width) {
            return ops::template first_equal_in_part<bytes>(from, byte);
        } else {
            constexpr std::size_t count = bytes / width;
            std::size_t first = bytes;
            // The last chunk first: each passes on what those after it found, so that which
            // one holds the byte costs no branch.
            for (std::size_t at = count; at-- > 0;) {
                const std::uint64_t bits = ops::bits(ops::equal(ops::load(from + at * width), byte));
                first = bits != 0 ? at * width + static_cast<std::size_t>(std::countr_zero(bits)) : first;
            }
            return first;
        }
    }
    template <std::size_t bytes> [[gnu::always_inline]] static void fill(char* to, chunk byte) noexcept
    {
        for (std::size_t at = 0; at < chunks_for<width>(bytes); ++at)
            ops::store(to + at * width, byte);
    }
    template <std::size_t bytes>
    [[gnu::always_inline]] static void replace(char* at, chunk old_byte, chunk new_byte) noexcept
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
    template <std::size_t bytes>
    [[gnu::always_inline]] static chunk within(std::size_t at, chunk mask) noexcept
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
    static constexpr bool union_first = true;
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
    static constexpr bool union_first = true;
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
// Marked so that the compiler may use AVX2 in these functions alone, and in those they are
// inlined into: the code a processor without it runs stays free of it.
#define DECK_TARGET_AVX2 __attribute__((target("avx2")))

struct avx2_ops {
    static constexpr std::size_t width = 32;
    static constexpr bool union_first = false;
    using chunk = __m256i;

    DECK_TARGET_AVX2 static chunk load(const char* from) noexcept
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    DECK_TARGET_AVX2 static chunk load_aligned(const char* from) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(from));
    }
    DECK_TARGET_AVX2 static chunk repeated(char byte) noexcept { return _mm256_set1_epi8(byte); }
    DECK_TARGET_AVX2 static void store(char* to, chunk bytes) noexcept
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
    }
    DECK_TARGET_AVX2 static chunk equal(chunk a, chunk b) noexcept { return _mm256_cmpeq_epi8(a, b); }
    DECK_TARGET_AVX2 static chunk either(chunk a, chunk b) noexcept { return _mm256_or_si256(a, b); }
    DECK_TARGET_AVX2 static chunk both(chunk a, chunk b) noexcept { return _mm256_and_si256(a, b); }
    DECK_TARGET_AVX2 static chunk select(chunk mask, chunk set, chunk clear) noexcept
    {
        return _mm256_blendv_epi8(clear, set, mask);
    }
    DECK_TARGET_AVX2 static std::uint64_t bits(chunk mask) noexcept
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
    }
    // Less than a chunk: at most its first half.
    template <std::size_t bytes>
    DECK_TARGET_AVX2 static std::size_t first_equal_in_part(const char* from, chunk byte) noexcept
    {
        static_assert(bytes <= 16);
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const auto bits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(loaded, _mm256_castsi256_si128(byte))));
        return static_cast<std::size_t>(std::countr_zero(bits | 1U << bytes));
    }
};
using avx2_chunks = vector_chunks<avx2_ops>;
#endif

} // namespace deck
