/*
 * Differential fuzz target for the two export_epub decoders. Each input fills the hole of one
 * template call. The fast decoder reads the result, and whenever it answers, the exact decoder
 * must accept the same text and export_args_difference must find nothing. Any disagreement prints
 * the text and aborts, so the fuzzer keeps that input as a crash. An input the fast decoder
 * refuses ends quietly, because refusing is always open to it.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export_args_testing.hpp"
#include "fast_export_args.hpp"

namespace {

// Calls with one hole (@) that the input fills, so that most inputs stay close to the shape the
// fast decoder takes: the first byte picks the call, the rest is the fragment.
constexpr std::array<std::string_view, 8> kCalls = {
    "@",
    R"({"args":{"title":@,"author":"A","structure":{"front":[],"body":[],"back":[]},"path":"p",)"
    R"("settings":null}})",
    R"({"args":{"title":"T","author":"A","structure":{"front":[],"body":[],"back":[]},"path":"p",)"
    R"("settings":@}})",
    R"({"args":{"title":"T","author":"A","structure":{"front":[],"body":[],"back":[]},"path":"p",)"
    R"("settings":{"chapterHeadingStyle":"minimal","epub":{"coverImage":{"mimeType":"image/png",)"
    R"("bytes":[@]}}}}})",
    R"({"args":{"title":"T","author":"A","structure":{"front":[],"body":[@],"back":[]},"path":"p",)"
    R"("settings":null}})",
    R"({"args":{"title":"T","author":"A","structure":{"front":[{"title":"t","content":"c",@}],)"
    R"("body":[],"back":[]},"path":"p","settings":null}})",
    R"({"args":{@,"author":"A","structure":{"front":[],"body":[],"back":[]},"path":"p",)"
    R"("settings":{"epub":{"coverImage":{"bytes":[1,2]}}}}})",
    R"({@,"args":{"title":"T","author":"A","structure":{"front":[],"body":[],"back":[]},)"
    R"("path":"p","settings":[]}})",
};

// Byte 0 picks a template by remainder, so 10 % 8 picks the third one, and the other size - 1
// bytes replace its '@'. Every template holds exactly one '@', so hole is never npos. An '@'
// inside the fragment is copied as it is. The caller must pass size >= 1.
std::string call_text(const std::uint8_t* data, std::size_t size) {
    const std::string_view fragment(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view call = kCalls[data[0] % kCalls.size()];
    const std::size_t hole = call.find('@');
    std::string text(call.substr(0, hole));
    text += fragment;
    text += call.substr(hole + 1);
    return text;
}

[[noreturn]] void fail(const std::string& text, const std::string& why) {
    std::fprintf(stderr, "fast and exact decoders disagree (%s) on:\n%s\n", why.c_str(),
                 text.c_str());
    std::abort();
}

} // namespace

// Whenever the fast decoder answers, the exact one must give the same record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and call_text would read data[0] and build a fragment
    // of size - 1 bytes, which wraps around.
    if (size == 0)
        return 0;
    const std::string text = call_text(data, size);
    const auto fast = tw::fast_export_args(text);
    if (!fast)
        return 0;
    const auto exact = tw::args_testing::exact_export_args(text);
    if (!exact)
        fail(text, "the exact decoder refused: " + exact.error());
    if (auto difference = tw::args_testing::export_args_difference(*fast, exact.value());
        !difference.empty())
        fail(text, difference);
    return 0;
}
