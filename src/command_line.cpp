// SPDX-License-Identifier: MIT
// The command line: argument 1 picks plain mode, overlay mode or the usage text.
#include "command_line.hpp"

#include "card_image.hpp"

#include <cstring>

namespace deck {

namespace {

// An argument is taken as a field as wide as a card.
constexpr std::size_t argument_width = card_width;
constexpr std::string_view overlay_option = "-s";
constexpr std::string_view usage_lead = "Usage: ";
constexpr std::string_view usage_rest = " [-s] <in >out\n"
                                        "  the -s option removes the overlay entry cards, moving\n"
                                        "  the branch in columns 68-71 to the previous card\n";

} // namespace

std::string_view argument_field(const char* argument) noexcept
{
    if (argument == nullptr)
        return {};
    // The cut to 80 comes first, so blanks past it never shift text into the field.
    std::string_view text(argument, strnlen(argument, argument_width));
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    return text.substr(0, text.find_last_not_of(blank) + 1);
}

run_mode parse_command_line(int argc, const char* const argv[]) noexcept
{
    // argc may be 0 when the program was started with an empty argument list.
    const std::string_view option = argument_field(argc > 1 ? argv[1] : nullptr);
    if (option == overlay_option)
        return run_mode::overlay;
    return option.empty() ? run_mode::plain : run_mode::usage;
}

void write_usage(output_stream& out, const char* argument0) noexcept
{
    out.write(usage_lead);
    out.write(argument_field(argument0));
    out.write(usage_rest);
}

} // namespace deck
