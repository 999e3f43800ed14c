// SPDX-License-Identifier: MIT
// Writes the fuzzer's dictionary: the texts the rules give a meaning to, so that mutations
// can place them whole.
#include "reference_deck.hpp"

#include <cstdio>
#include <string_view>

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
    entry("discard_1", reference_deck::discard_patterns[0]);
    entry("discard_2", reference_deck::discard_patterns[1]);
    entry("entry_mark", reference_deck::overlay_entry_mark);
    entry("caret", std::string_view(&reference_deck::caret, 1));
    entry("line_end", "\n");
    entry("cr_line_end", "\r\n");
    entry("nul", std::string_view("\0", 1));
    return 0;
}
