#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/glob.hpp"

// Input: pattern, a newline, text. Any bytes must match or not without crashing or hanging.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto nl = in.find('\n');
    std::string_view pattern = in.substr(0, nl);
    std::string_view text = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

    bool as_text = tw::match_text_glob(pattern, text);
    tw::match_path_glob(pattern, text);
    tw::PathGlob::with_literal_prefix(pattern, text).matches(text);
    tw::PathGlob::with_literal_prefix(text, "").matches(text);

    // Text without wildcard characters matches exactly itself.
    if (pattern.find_first_of("*?[") == std::string_view::npos && as_text != (pattern == text))
        __builtin_trap();
    if (!tw::match_text_glob("*", text))
        __builtin_trap();
    return 0;
}
