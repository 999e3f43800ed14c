// SPDX-License-Identifier: MIT
// Writes the fuzzer's dictionary: the texts the rules give a meaning to, so that mutations
// can place them whole.
#include "card_image.hpp"
#include "reference_deck.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

void entry(const char* name, std::string_view text)
{
    std::printf("%s=\"", name);
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7f || byte == '"' || byte == '\\')
            std::printf("\\x%02x", code);
        else
            std::putchar(byte);
    }
    std::printf("\"\n");
}

} // namespace

int main()
{
    // The model's patterns and the filter's: one that only one of them knows is a difference
    // the fuzzer should reach.
    std::vector<std::string_view> patterns(reference_deck::discard_patterns.begin(),
                                           reference_deck::discard_patterns.end());
    for (const std::string_view pattern : deck::discard_patterns)
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(pattern);
    for (std::size_t i = 0; i < patterns.size(); ++i)
        entry(("discard_" + std::to_string(i + 1)).c_str(), patterns[i]);
    entry("entry_mark", reference_deck::overlay_entry_mark);
    entry("caret", std::string_view(&reference_deck::caret, 1));
    entry("line_end", "\n");
    entry("cr_line_end", "\r\n");
    entry("nul", std::string_view("\0", 1));
    return 0;
}
