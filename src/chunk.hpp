// SPDX-License-Identifier: MIT
// The vector layers the card reader is written over: plain C++, SSE2, NEON, AVX2 and
// WebAssembly's SIMD128, each a few operations on chunks of its own width.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define DECK_HAVE_NEON 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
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
//   first end byte among the first bytes, or bytes when none is; ends_just_past(end), whether
//   none is and the byte just past them is the end byte (as the chunks hold it, or `end` says);
//   may_hold_mark, true when the
//   first marked bytes hold the mark byte, and possibly when only a byte a little past them
//   does, or always where looks_for_mark is false;
// - first_equal<bytes>(from, byte): the place of the first of the bytes equal to byte, or
//   bytes when none is; its loads stay within them;
// - first_equal_before<bytes>(end, byte): the same for the bytes that end at `end`; its loads
//   may reach before them, within the whole chunks before `end`;
// - fill<bytes>(to, byte): the byte stored over the chunks that hold bytes from `to` on;
// - replace<bytes>(at, old_byte, new_byte): each old byte among the bytes made a new one;
//   the other bytes of the chunks that hold them are stored back as they were.

template <std::size_t width> constexpr std::size_t chunks_for(std::size_t bytes)
{
    return (bytes + width - 1) / width;
}

// Whether the compiler has vectors to make a loop over bytes a few steps.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__VSX__) || defined(__wasm_simd128__)
inline constexpr bool byte_loops_vectorised = true;
#else
inline constexpr bool byte_loops_vectorised = false;
#endif

// Plain C++: libc's memcpy and memchr, which beat any chain of words written here.
struct portable_chunks {
    static constexpr std::size_t width = 16;
    // Where replace is a few vector steps, it costs less than a call to look for the mark, and
    // every run may hold it; elsewhere it is a step a byte.
    static constexpr bool looks_for_mark = !byte_loops_vectorised;
    // A chunk of one byte repeated is the byte.
    using chunk = char;
    static void repeated(chunk& to, char byte) noexcept { to = byte; }

    template <std::size_t bytes> struct scan {
        const char* from;
        std::size_t end_at;
        bool may_hold_mark;
        std::size_t first_end() const noexcept { return end_at; }
        bool ends_just_past(char end_byte) const noexcept
        {
            return end_at == bytes && from[bytes] == end_byte;
        }
    };

    template <std::size_t bytes, std::size_t marked>
    static scan<bytes> copy_and_scan(const char* from, char* to, const char& end, const char& mark) noexcept
    {
        std::memcpy(to, from, chunks_for<width>(bytes) * width);
        return {from, first_equal<bytes>(from, end),
                !looks_for_mark || std::memchr(from, mark, marked) != nullptr};
    }
    template <std::size_t bytes> static std::size_t first_equal(const char* from, const char& byte) noexcept
    {
        const void* found = std::memchr(from, byte, bytes);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : bytes;
    }
    template <std::size_t bytes>
    static std::size_t first_equal_before(const char* end, const char& byte) noexcept
    {
        return first_equal<bytes>(end - bytes, byte);
    }
    template <std::size_t bytes> static void fill(char* to, const char& byte) noexcept
    {
        std::memset(to, byte, chunks_for<width>(bytes) * width);
    }
    template <std::size_t bytes>
    static void replace(char* at, const char& old_byte, const char& new_byte) noexcept
    {
        // Without a branch on each byte, a compiler with vectors makes the loop a few steps.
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

// The vector layers, written once over their few operations: load, store, a chunk of one byte repeated, the
// mask of the bytes where two chunks are equal, the union and intersection of two masks, the old bytes where
// a mask is set made new ones, and the bits of a mask as an integer, one bit a byte in memory order. `ops`
// gives them, with its width. They take chunks by reference and give them back the same way, so that no
// vector crosses a call between code built for different instruction sets (AVX2's and the baseline's).
template <class ops> struct vector_chunks {
    static constexpr std::size_t width = ops::width;
    static constexpr bool looks_for_mark = true;
    using chunk = typename ops::chunk;

    // The masks of 64 bytes fill a word: one count of trailing zeros looks at them all.
    static constexpr std::size_t per_word = 64 / width;

    // Where two masks fill the word, their bits are gathered as they come, which tells most
    // short lines at once. With more to a word, the union of the masks tells most full lines
    // at less cost, and a short line compares again: keeping the masks would cost every line
    // a copy of each.
    static constexpr bool gathered = per_word <= 2;
    template <std::size_t bytes> struct gathered_scan {
        // The bits of the end bytes: of the first word's chunks within the run, and of the
        // rest of the chunks as loaded.
        std::uint64_t word;
        std::uint64_t rest;
        bool may_hold_mark;

        std::size_t first_end() const noexcept
        {
            if (word != 0)
                return static_cast<std::size_t>(std::countr_zero(word));
            const std::uint64_t within = rest & ((std::uint64_t{1} << (bytes - per_word * width)) - 1);
            return within != 0 ? per_word * width + static_cast<std::size_t>(std::countr_zero(within))
                               : bytes;
        }
        bool ends_just_past(char /*end_byte*/) const noexcept
        {
            constexpr std::uint64_t past = std::uint64_t{1} << (bytes - per_word * width);
            return word == 0 && (rest & ((past << 1) - 1)) == past;
        }
    };
    template <std::size_t bytes> struct united_scan {
        const char* from;
        chunk end;
        bool any_end;
        bool may_hold_mark;

        std::size_t first_end() const noexcept { return any_end ? first_equal<bytes>(from, end) : bytes; }
        bool ends_just_past(char end_byte) const noexcept { return !any_end && from[bytes] == end_byte; }
    };
    template <std::size_t bytes>
    using scan = std::conditional_t<gathered, gathered_scan<bytes>, united_scan<bytes>>;

    // The byte hidden from the optimiser: a chunk of a known byte is a constant, which it
    // builds anew after every call that may clobber vector registers; this one it makes once
    // and keeps, in a register or on the stack, where a load folds into the instruction that
    // uses it.
    static void repeated(chunk& to, char byte) noexcept
    {
        __asm__("" : "+r"(byte));
        ops::repeated(to, byte);
    }

    // Each chunk is loaded once, both to be copied and to be compared.
    template <std::size_t bytes, std::size_t marked>
    static scan<bytes> copy_and_scan(const char* from, char* to, const chunk& end, const chunk& mark) noexcept
    {
        constexpr std::size_t count = chunks_for<width>(bytes);
        static_assert(count > per_word && count <= 2 * per_word);
        chunk ends;
        ops::repeated(ends, 0);
        chunk marks = ends;
        std::uint64_t word = 0;
        std::uint64_t rest = 0;
        for (std::size_t at = 0; at < count; ++at) {
            chunk loaded;
            ops::load(loaded, from + at * width);
            ops::store(to + at * width, loaded);
            chunk equal;
            ops::equal(equal, loaded, end);
            if constexpr (gathered) {
                if (at < per_word) {
                    clear_past<bytes>(at, equal);
                    word |= ops::bits(equal) << (at * width);
                } else {
                    rest |= ops::bits(equal) << ((at - per_word) * width);
                }
            } else {
                clear_past<bytes>(at, equal);
                ops::either(ends, equal);
            }
            // A mark in the rest of the last marked chunk costs a needless look less often
            // than clearing it would cost every time.
            if (at < chunks_for<width>(marked)) {
                ops::equal(equal, loaded, mark);
                ops::either(marks, equal);
            }
        }
        const bool may_hold_mark = ops::bits(marks) != 0;
        if constexpr (gathered) {
            return {word, rest, may_hold_mark};
        } else {
            return {from, end, ops::bits(ends) != 0, may_hold_mark};
        }
    }
    // A word of masks at a time.
    template <std::size_t bytes> static std::size_t first_equal(const char* from, const chunk& byte) noexcept
    {
        for (std::size_t first = 0; first < chunks_for<width>(bytes); first += per_word)
            if (const std::uint64_t word = word_of<bytes>(from, byte, first); word != 0)
                return first * width + static_cast<std::size_t>(std::countr_zero(word));
        return bytes;
    }
    // The bits of the whole chunks before end, shifted past those before the bytes.
    template <std::size_t bytes>
    static std::size_t first_equal_before(const char* end, const chunk& byte) noexcept
    {
        constexpr std::size_t loaded = chunks_for<width>(bytes) * width;
        static_assert(loaded <= 64);
        const std::uint64_t word = word_of<loaded>(end - loaded, byte, 0) >> (loaded - bytes);
        return word != 0 ? static_cast<std::size_t>(std::countr_zero(word)) : bytes;
    }
    template <std::size_t bytes> static void fill(char* to, const chunk& byte) noexcept
    {
        for (std::size_t at = 0; at < chunks_for<width>(bytes); ++at)
            ops::store(to + at * width, byte);
    }
    template <std::size_t bytes>
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): every layer's replace, old byte first
    static void replace(char* at, const chunk& old_byte, const chunk& new_byte) noexcept
    {
        for (std::size_t chunk_at = 0; chunk_at < chunks_for<width>(bytes); ++chunk_at) {
            char* const place = at + chunk_at * width;
            chunk bytes_there;
            ops::load(bytes_there, place);
            chunk equal;
            ops::equal(equal, bytes_there, old_byte);
            clear_past<bytes>(chunk_at, equal);
            ops::replace_masked(bytes_there, equal, old_byte, new_byte);
            ops::store(place, bytes_there);
        }
    }

  private:
    // The bits of the masks of a word's worth of chunks from chunk `first` on, those of bytes
    // past the run cleared.
    template <std::size_t bytes>
    static std::uint64_t word_of(const char* from, const chunk& byte, std::size_t first) noexcept
    {
        constexpr std::size_t count = chunks_for<width>(bytes);
        std::uint64_t word = 0;
        for (std::size_t at = first; at < first + per_word && at < count; ++at) {
            chunk equal;
            ops::load(equal, from + at * width);
            ops::equal(equal, equal, byte);
            clear_past<bytes>(at, equal);
            word |= ops::bits(equal) << ((at - first) * width);
        }
        return word;
    }
    // Clears the bytes past a run in the mask of its chunk `at`.
    template <std::size_t bytes> static void clear_past(std::size_t at, chunk& mask) noexcept
    {
        if constexpr (bytes % width != 0) {
            if (at == bytes / width) {
                chunk in_run;
                ops::load(in_run, first_bytes_mask<width, bytes % width>.bytes);
                ops::both(mask, in_run);
            }
        }
    }
};

#if defined(__SSE2__)
struct sse2_ops {
    static constexpr std::size_t width = 16;
    using chunk = __m128i;

    static void load(chunk& to, const char* from) noexcept
    {
        to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    static void store(char* to, const chunk& bytes) noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    }
    static void repeated(chunk& to, char byte) noexcept { to = _mm_set1_epi8(byte); }
    static void equal(chunk& to, const chunk& a, const chunk& b) noexcept { to = _mm_cmpeq_epi8(a, b); }
    // mask made the union of the two, or their intersection.
    static void either(chunk& mask, const chunk& other) noexcept { mask = _mm_or_si128(mask, other); }
    static void both(chunk& mask, const chunk& other) noexcept { mask = _mm_and_si128(mask, other); }
    // The bytes of `bytes` where mask is set, each old_byte, made new_byte: flipping the bits
    // where the two differ takes SSE2 fewer steps than a select.
    static void replace_masked(chunk& bytes, const chunk& mask, const chunk& old_byte,
                               const chunk& new_byte) noexcept
    {
        bytes = _mm_xor_si128(bytes, _mm_and_si128(mask, _mm_xor_si128(old_byte, new_byte)));
    }
    static std::uint64_t bits(const chunk& mask) noexcept
    {
        return static_cast<unsigned>(_mm_movemask_epi8(mask));
    }
};
using sse2_chunks = vector_chunks<sse2_ops>;
#endif

#if defined(DECK_HAVE_NEON)
struct neon_ops {
    static constexpr std::size_t width = 16;
    using chunk = uint8x16_t;

    static void load(chunk& to, const char* from) noexcept
    {
        to = vld1q_u8(reinterpret_cast<const std::uint8_t*>(from));
    }
    static void store(char* to, const chunk& bytes) noexcept
    {
        vst1q_u8(reinterpret_cast<std::uint8_t*>(to), bytes);
    }
    static void repeated(chunk& to, char byte) noexcept { to = vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
    static void equal(chunk& to, const chunk& a, const chunk& b) noexcept { to = vceqq_u8(a, b); }
    static void either(chunk& mask, const chunk& other) noexcept { mask = vorrq_u8(mask, other); }
    static void both(chunk& mask, const chunk& other) noexcept { mask = vandq_u8(mask, other); }
    static void replace_masked(chunk& bytes, const chunk& mask, const chunk& /*old_byte*/,
                               const chunk& new_byte) noexcept
    {
        bytes = vbslq_u8(mask, new_byte, bytes);
    }
    static std::uint64_t bits(const chunk& mask) noexcept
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
// Every operation marked so that the compiler may use AVX2 in these alone, and in those they
// are inlined into: the code a processor without it runs stays free of it.
#define DECK_TARGET_AVX2 __attribute__((target("avx2")))
struct avx2_ops {
    static constexpr std::size_t width = 32;
    using chunk = __m256i;

    DECK_TARGET_AVX2 static void load(chunk& to, const char* from) noexcept
    {
        to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    DECK_TARGET_AVX2 static void store(char* to, const chunk& bytes) noexcept
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
    }
    DECK_TARGET_AVX2 static void repeated(chunk& to, char byte) noexcept { to = _mm256_set1_epi8(byte); }
    DECK_TARGET_AVX2 static void equal(chunk& to, const chunk& a, const chunk& b) noexcept
    {
        to = _mm256_cmpeq_epi8(a, b);
    }
    DECK_TARGET_AVX2 static void either(chunk& mask, const chunk& other) noexcept
    {
        mask = _mm256_or_si256(mask, other);
    }
    DECK_TARGET_AVX2 static void both(chunk& mask, const chunk& other) noexcept
    {
        mask = _mm256_and_si256(mask, other);
    }
    DECK_TARGET_AVX2 static void replace_masked(chunk& bytes, const chunk& mask, const chunk& /*old_byte*/,
                                                const chunk& new_byte) noexcept
    {
        bytes = _mm256_blendv_epi8(bytes, new_byte, mask);
    }
    DECK_TARGET_AVX2 static std::uint64_t bits(const chunk& mask) noexcept
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
    }
};
using avx2_chunks = vector_chunks<avx2_ops>;
#endif

#if defined(__wasm_simd128__)
// WebAssembly's 128-bit vectors: a module holds them or not, so the layer is the build's
// (-msimd128), not a choice at run time.
struct simd128_ops {
    static constexpr std::size_t width = 16;
    using chunk = v128_t;

    static void load(chunk& to, const char* from) noexcept { to = wasm_v128_load(from); }
    static void store(char* to, const chunk& bytes) noexcept { wasm_v128_store(to, bytes); }
    static void repeated(chunk& to, char byte) noexcept
    {
        to = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
    }
    static void equal(chunk& to, const chunk& a, const chunk& b) noexcept { to = wasm_i8x16_eq(a, b); }
    static void either(chunk& mask, const chunk& other) noexcept { mask = wasm_v128_or(mask, other); }
    static void both(chunk& mask, const chunk& other) noexcept { mask = wasm_v128_and(mask, other); }
    static void replace_masked(chunk& bytes, const chunk& mask, const chunk& /*old_byte*/,
                               const chunk& new_byte) noexcept
    {
        bytes = wasm_v128_bitselect(new_byte, bytes, mask);
    }
    static std::uint64_t bits(const chunk& mask) noexcept
    {
        return static_cast<std::uint32_t>(wasm_i8x16_bitmask(mask));
    }
};
using simd128_chunks = vector_chunks<simd128_ops>;
#endif

// The widest chunk of any layer: how far a layer's loads and stores may round a run up.
inline constexpr std::size_t widest_chunk = 32;

} // namespace deck
