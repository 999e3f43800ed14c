// SPDX-License-Identifier: MIT
// deck over a card reader named on the command line, for the benchmark to time and count
// each reader this processor runs, and to compare their output.
// usage: run_reader READER [-s] <in >out
//        run_reader --list   (the readers this processor runs, the one deck takes first)
#include "card_readers.hpp"
#include "command_line.hpp"
#include "run_end.hpp"
#include "stream.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

using namespace deck;

input_stream standard_input(STDIN_FILENO);
output_stream standard_output(STDOUT_FILENO);

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        static_cast<void>(std::fputs("usage: run_reader READER [-s] <in >out\n", stderr));
        return EXIT_FAILURE;
    }
    const std::string_view wanted = argv[1];
    if (wanted == "--list") {
        for (const reader_entry& reader : card_readers())
            if (reader.runs_here())
                static_cast<void>(
                    std::printf("%.*s\n", static_cast<int>(reader.name.size()), reader.name.data()));
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    for (const reader_entry& reader : card_readers()) {
        if (reader.name != wanted)
            continue;
        if (!reader.runs_here()) {
            static_cast<void>(std::fprintf(stderr, "run_reader: this processor cannot run %s\n", argv[1]));
            return EXIT_FAILURE;
        }
        // The mode from what follows the reader's name, as deck takes its argument 1.
        const run_mode mode = parse_command_line(argc - 1, argv + 1);
        if (mode == run_mode::usage) {
            static_cast<void>(std::fputs("usage: run_reader READER [-s] <in >out\n", stderr));
            return EXIT_FAILURE;
        }
        reader.renumber(standard_input, standard_output, mode == run_mode::overlay);
        int status = EXIT_SUCCESS;
        if (standard_input.error() != 0)
            status = report_failure("run_reader", "reading standard input", standard_input.error());
        if (!finish_output(standard_output))
            status = report_failure("run_reader", "writing standard output",
                                    standard_output.error() != 0 ? standard_output.error() : errno);
        return status;
    }
    static_cast<void>(std::fprintf(stderr, "run_reader: no reader named %s; this build has:", argv[1]));
    for (const reader_entry& reader : card_readers())
        static_cast<void>(
            std::fprintf(stderr, " %.*s", static_cast<int>(reader.name.size()), reader.name.data()));
    static_cast<void>(std::fputs("\n", stderr));
    return EXIT_FAILURE;
}
