// SPDX-License-Identifier: MIT
// The filter's pass run exactly as deck runs it, with memory in place of the descriptors.
#include "pass_in_memory.hpp"

#include "explain_report.hpp"
#include "renumber_pass.hpp"
#include "stream.hpp"

#include <optional>

namespace {

template <void (*run)(input_stream&, output_stream&, bool) noexcept>
pass_result run_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    // Each stream holds a whole block: too big for a stack under the sanitizers, and kept
    // from one run to the next, which spares the fuzzer an allocation per run.
    static std::optional<input_stream> in;
    static std::optional<output_stream> out;
    pass_result result;
    in.emplace(deck, piece_size);
    out.emplace(result.output);
    run(*in, *out, overlay_mode);
    result.flushed = out->flush();
    result.read_error = in->error();
    return result;
}

} // namespace

pass_result run_pass(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    return run_in_memory<renumber_deck>(deck, piece_size, overlay_mode);
}

pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    return run_in_memory<explain_deck>(deck, piece_size, overlay_mode);
}
