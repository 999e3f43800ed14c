// SPDX-License-Identifier: MIT
// Runs every file of the directories given once through the fuzz target, as libFuzzer
// would replay its corpus. The target traps on a broken invariant, which fails the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool read_file(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && file.is_open();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("usage: deck_fuzz_replay DIRECTORY...\n", stderr);
        return 2;
    }
    std::size_t replayed = 0;
    for (int arg = 1; arg < argc; ++arg) {
        std::error_code error;
        std::vector<std::filesystem::path> inputs;
        for (const auto& entry : std::filesystem::directory_iterator(argv[arg], error))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "deck_fuzz_replay: %s: %s\n", argv[arg], error.message().c_str());
            return 1;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const std::filesystem::path& input : inputs) {
            std::string bytes;
            if (!read_file(input, bytes)) {
                std::fprintf(stderr, "deck_fuzz_replay: cannot read %s\n", input.c_str());
                return 1;
            }
            // One line per input, written before it runs: a trap is then pinned to its input.
            std::printf("%s (%zu bytes)\n", input.c_str(), bytes.size());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // A corpus that has gone missing must not pass as one that holds no fault.
    if (replayed == 0) {
        std::fputs("deck_fuzz_replay: no input found\n", stderr);
        return 1;
    }
    std::printf("deck_fuzz_replay: %zu inputs, no broken invariant\n", replayed);
    return 0;
}
