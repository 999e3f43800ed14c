// SPDX-License-Identifier: MIT
// The table of card readers, each the pass instantiated over one vector layer. The file is
// compiled for the baseline instruction set: only the AVX2 entries use AVX2, and deck enters
// them only once the processor has said that it has it.
#include "card_readers.hpp"

#include "chunk.hpp"
#include "pass_loop.hpp"

#include <array>
#include <type_traits>

namespace deck {

namespace {

template <class chunks> void renumber_over(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    no_observer nothing;
    if (overlay_mode)
        run_pass<true, chunks>(in, out, nothing);
    else
        run_pass<false, chunks>(in, out, nothing);
}

template <class chunks>
void observe_over(input_stream& in, output_stream& out, bool overlay_mode, pass_observer& observer) noexcept
{
    if (overlay_mode)
        run_pass<true, chunks>(in, out, observer);
    else
        run_pass<false, chunks>(in, out, observer);
}

bool always() noexcept
{
    return true;
}

#if defined(DECK_HAVE_AVX2)
// Everything the pass calls is inlined into these, so that the AVX2 layer can be. Each mode's
// loop is a function of its own, so that neither takes registers from the other, named as the
// entry (a tag tells them apart), for AVX2 is allowed in these functions alone.
__attribute__((target("avx2"), flatten, noinline)) void
renumber_avx2(std::true_type /*mode*/, input_stream& in, output_stream& out) noexcept
{
    no_observer nothing;
    run_pass<true, avx2_chunks>(in, out, nothing);
}
__attribute__((target("avx2"), flatten, noinline)) void
renumber_avx2(std::false_type /*mode*/, input_stream& in, output_stream& out) noexcept
{
    no_observer nothing;
    run_pass<false, avx2_chunks>(in, out, nothing);
}
void renumber_avx2(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    if (overlay_mode)
        renumber_avx2(std::true_type{}, in, out);
    else
        renumber_avx2(std::false_type{}, in, out);
}
__attribute__((target("avx2"), flatten)) void
observe_avx2(input_stream& in, output_stream& out, bool overlay_mode, pass_observer& observer) noexcept
{
    observe_over<avx2_chunks>(in, out, overlay_mode, observer);
}
bool has_avx2() noexcept
{
    // The C runtime may not have looked at the processor yet when a static initialiser asks.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

constexpr std::array readers
{
#if defined(DECK_HAVE_AVX2)
    reader_entry{"avx2", has_avx2, renumber_avx2, observe_avx2},
#endif
#if defined(__SSE2__) && !defined(DECK_PORTABLE)
        reader_entry{"sse2", always, renumber_over<sse2_chunks>, observe_over<sse2_chunks>},
#endif
#if defined(DECK_HAVE_NEON) && !defined(DECK_PORTABLE)
        reader_entry{"neon", always, renumber_over<neon_chunks>, observe_over<neon_chunks>},
#endif
#if defined(__wasm_simd128__)
        reader_entry{"simd128", always, renumber_over<simd128_chunks>, observe_over<simd128_chunks>},
#endif
        reader_entry{"portable", always, renumber_over<portable_chunks>, observe_over<portable_chunks>},
};

} // namespace

std::span<const reader_entry> card_readers() noexcept
{
    return readers;
}

const reader_entry& best_card_reader() noexcept
{
    for (const reader_entry& reader : readers)
        if (reader.runs_here())
            return reader;
    return readers.back();
}

} // namespace deck
