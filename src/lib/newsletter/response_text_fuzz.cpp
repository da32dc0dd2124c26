// Service answers are outside input: whatever the Content-Type and body, decoding must end with
// well-formed UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/lib/newsletter/response_text.hpp"

namespace {

// Accepts exactly the sequences decode_utf8 passes through, with the same lead and second-byte
// ranges, but returns false instead of replacing anything.
bool is_well_formed_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is ill-formed.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < lower || next > upper) {
                return false;
            }
            lower = 0x80;
            upper = 0xBF;
        }
        i += length;
    }
    return true;
}

} // namespace

// Fuzzer entry point; any input whose decoded text is not well-formed UTF-8 aborts, which the
// fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the Content-Type value, the rest the body.
    const std::size_t split = input.find('\n');
    const std::string_view content_type = input.substr(0, split);
    // Without a newline the whole input is the Content-Type and the body is empty; a Content-Type
    // is always passed, even an empty one.
    const std::string_view body = split == std::string_view::npos ? "" : input.substr(split + 1);
    if (!is_well_formed_utf8(tw::decode_response_text(content_type, body))) {
        std::abort();
    }
    return 0;
}
