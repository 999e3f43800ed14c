// SPDX-License-Identifier: MIT
// The command line: the mode chosen by argument 1, and the usage text.
#pragma once

#include "output.hpp"

#include <string_view>

namespace deck {

enum class run_mode { plain, overlay, usage };

// An argument as the 80-column field it is taken as: its first 80 characters,
// less the blanks at either end. A missing argument gives an empty field.
std::string_view argument_field(const char* argument) noexcept;

// Chooses the mode from argument 1 alone; later arguments are never looked at.
run_mode parse_command_line(int argc, const char* const argv[]) noexcept;

// Writes the three usage lines, naming the program by argument 0.
void write_usage(output_stream& out, const char* argument0) noexcept;

} // namespace deck
