// Arbitrary request URLs against a tiny table: every answer must be a served page or file.
#include <brotli/encode.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets.hpp"

namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> out(size);
    // size goes in as the buffer's capacity and comes back as the stream's length, which the
    // resize then keeps.
    BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

const std::string page = "<!doctype html><html><script>go()</script></html>";
const std::vector<std::uint8_t> page_stream = compress(page);
const std::vector<std::uint8_t> module_stream = compress("export {};");
const std::vector<std::uint8_t> broken_stream = {0x1B, 0xFF, 0x00};

const tw::AssetEntry entries[] = {{"/index.html", page_stream},
                                  {"/assets/a.js", module_stream},
                                  {"/docs/index.html", broken_stream}};
constexpr tw::CspHashSource hashes[] = {{tw::CspHashSource::Kind::Script, "'sha256-a'"},
                                        {tw::CspHashSource::Kind::Style, "'sha256-b'"}};
const tw::AssetTable table{entries, hashes, {}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and reused; it copies a table whose data lives for the whole
    // program.
    static const auto provider = tw::make_asset_provider(table);
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto response = tw::serve_asset(*provider, input, "tomeweave://localhost",
                                    "default-src 'self'; script-src 'self'");
    // Every URI falls back to /index.html at worst, which decodes, so a non-200 answer or a
    // missing header or type aborts and makes the fuzzer keep the input.
    if (response.status != 200 || response.headers.empty() || response.content_type.empty())
        std::abort();

    // The same bytes as a policy and as stored streams must not crash either.
    tw::csp_with_hashes(input, hashes);
    // The results are discarded, because these calls only have to return.
    tw::brotli_decode({data, size});
    tw::asset_content_type(input, input);
    return 0;
}
