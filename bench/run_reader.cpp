// SPDX-License-Identifier: MIT
// deck over a card reader named on the command line, for the benchmark to time and count
// each reader this processor runs, and to compare their output.
// usage: run_reader READER [-s] <in >out
//        run_reader --list   (the readers this processor runs, the one deck takes first)
#include "command_line.hpp"
#include "input.hpp"
#include "pass_table.hpp"
#include "run.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace deck;

int main(int argc, char* argv[])
{
    if (argc < 2) {
        static_cast<void>(std::fputs("usage: run_reader READER [-s] <in >out\n", stderr));
        return EXIT_FAILURE;
    }
    const std::string_view wanted = argv[1];
    if (wanted == "--list") {
        for (const pass_entry& reader : pass_table())
            if (reader.runs_here())
                static_cast<void>(
                    std::printf("%.*s\n", static_cast<int>(reader.name.size()), reader.name.data()));
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    for (const pass_entry& reader : pass_table()) {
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
        const auto [in, out] = start_run("run_reader");
        reader.renumber(in, out, mode == run_mode::overlay);
        return end_run(EXIT_SUCCESS);
    }
    static_cast<void>(std::fprintf(stderr, "run_reader: no reader named %s; this build has:", argv[1]));
    for (const pass_entry& reader : pass_table())
        static_cast<void>(
            std::fprintf(stderr, " %.*s", static_cast<int>(reader.name.size()), reader.name.data()));
    static_cast<void>(std::fputs("\n", stderr));
    return EXIT_FAILURE;
}
