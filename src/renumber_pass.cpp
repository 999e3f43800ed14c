// The renumbering pass: one loop, one card held back until its successor is known.
#include "renumber_pass.hpp"

#include "card_image.hpp"
#include "overlay_entry.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr column_range discard_columns{1, 21};
constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
constexpr column_range caret_columns{1, 40};

bool has_discard_pattern(const card_image& card) noexcept
{
    const std::string_view columns = field(card, discard_columns);
    return columns == discard_patterns[0] || columns == discard_patterns[1];
}

inline bool is_discard_card(const card_image& card) noexcept
{
    // Both patterns open with a comma, so most cards are settled by one byte.
    return card[discard_columns.offset()] == discard_patterns[0].front() && has_discard_pattern(card);
}

inline void blank_carets(card_image& card) noexcept
{
#ifdef DECK_USE_SSE2
    // Columns 1-16, 17-32 and 25-40: the last chunk overlaps the second rather than
    // reach past column 40. Most cards have no caret and are only looked at.
    static_assert(caret_columns.offset() == 0 && caret_columns.width() == 40);
    const __m128i caret = _mm_set1_epi8('^');
    const __m128i caret_to_blank = _mm_set1_epi8('^' ^ ' ');
    constexpr std::array<std::size_t, 3> chunk_offsets{0, 16, 24};
    __m128i chunks[3];
    __m128i carets[3];
    for (std::size_t i = 0; i < chunk_offsets.size(); ++i) {
        chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(card.data() + chunk_offsets[i]));
        carets[i] = _mm_cmpeq_epi8(chunks[i], caret);
    }
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(carets[0], carets[1]), carets[2])) == 0)
        return;
    // Every chunk was loaded before any is stored, so the overlap is blanked consistently.
    for (std::size_t i = 0; i < chunk_offsets.size(); ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(card.data() + chunk_offsets[i]),
                         _mm_xor_si128(chunks[i], _mm_and_si128(carets[i], caret_to_blank)));
#else
    // Storing every byte, changed or not, lets the compiler do the zone in vector steps.
    for (std::size_t at = caret_columns.offset(); at < caret_columns.last; ++at)
        card[at] = card[at] == '^' ? ' ' : card[at];
#endif
}

// Plain and overlay mode get a loop each, so plain mode pays nothing for -s.
template <bool overlay_mode> void run_pass(input_stream& in, output_stream& out) noexcept
{
    std::array<card_image, 2> cards;
    // The held card waits for its successor: a discard card must not count as one,
    // and in overlay mode the successor may hand it a new branch.
    card_image* held_card = &cards[0];
    card_image* next_card = &cards[1];
    std::int64_t sequence_number = 0;
    overlay_entry_removal overlay;

    if (!read_card(in, *held_card))
        return;
    while (!out.failed() && read_card(in, *next_card)) {
        if (is_discard_card(*next_card))
            continue;
        blank_carets(*held_card);
        if constexpr (overlay_mode) {
            if (overlay.new_card_decision(out, *held_card, *next_card, sequence_number) ==
                new_card_result::go_on)
                overlay.held_card_decision(out, *held_card, sequence_number);
        } else {
            write_card(out, *held_card, ++sequence_number);
        }
        // Swapping the two buffers stands for copying the next card into the held one.
        std::swap(held_card, next_card);
    }
    // A failed read ends the run without the card it left held.
    if (in.error() != 0)
        return;
    // The last card is written as read: it keeps its carets and gets no overlay decision.
    write_card(out, *held_card, ++sequence_number);
}

} // namespace

void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    if (overlay_mode)
        run_pass<true>(in, out);
    else
        run_pass<false>(in, out);
}
