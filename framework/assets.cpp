/*
 * Decompresses stored Brotli entries and answers asset requests from a table. TableAssets copies
 * the AssetTable, but its spans still point at the caller's data. It looks keys up by exact,
 * case-sensitive match and decodes on every get. serve_asset maps the URI through asset_request,
 * then tries four keys in order: the exact key, name + ".html", name + "/index.html" and
 * "/index.html". It takes the first one that both exists and decodes. HTML keys get the configured
 * policy extended with that page's hashes; if nothing decodes, the answer is a 500 with a
 * plain-text message.
 */
#include "assets.hpp"

#include <brotli/decode.h>

namespace tw {

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;
    std::string out;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    // A 64 KiB buffer is emptied into out after every call, including the last one, so output of
    // any size only takes more NEEDS_MORE_OUTPUT rounds.
    std::uint8_t buffer[1 << 16];
    while (true) {
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not what was stored.
            return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // all input was given: the stream is cut short
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
        return std::nullopt;
    }
}

namespace {

class TableAssets final : public AssetProvider {
public:
    explicit TableAssets(const AssetTable& table) : table_(table) {}

    std::optional<std::string> get(std::string_view key) const override {
        for (const auto& entry : table_.assets)
            if (entry.key == key)
                return brotli_decode(entry.brotli);
        return std::nullopt;
    }

    void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& fn)
        const override {
        for (const auto& entry : table_.assets)
            fn(entry.key, entry.brotli);
    }

    std::vector<CspHashSource> csp_hashes(std::string_view key) const override {
        std::vector<CspHashSource> out(table_.global_script_hashes.begin(),
                                       table_.global_script_hashes.end());
        for (const auto& page : table_.page_script_hashes)
            if (page.key == key) {
                out.insert(out.end(), page.hashes.begin(), page.hashes.end());
                break;
            }
        return out;
    }

private:
    AssetTable table_;
};

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::unique_ptr<AssetProvider> make_asset_provider(const AssetTable& table) {
    return std::make_unique<TableAssets>(table);
}

HttpResponse serve_asset(const AssetProvider& assets, std::string_view uri,
                         std::string_view page_origin, std::string_view csp) {
    AssetRequest request = asset_request(uri, page_origin);

    // The fallback names go through asset_key, so "docs/" still yields "/docs/index.html". For
    // "docs", "/docs" and "/docs.html" miss and "/docs/index.html" answers.
    const std::string candidates[] = {request.key, asset_key(request.name + ".html"),
                                      asset_key(request.name + "/index.html"), "/index.html"};
    for (const auto& key : candidates) {
        auto content = assets.get(key);
        if (!content)
            continue;
        HttpResponse response;
        response.status = 200;
        // The type goes by the request name, not by the key that matched, so an index.html
        // fallback for "notes" is typed from "notes" and the page's bytes.
        response.content_type = asset_content_type(request.name, *content);
        response.headers.push_back({"Access-Control-Allow-Origin", std::string(page_origin)});
        // Whether a policy is sent depends on the key that matched: a missing .js that falls back
        // to /index.html gets one, and an empty csp sends none.
        if (ends_with(key, ".html") && !csp.empty()) {
            auto hashes = assets.csp_hashes(key);
            response.headers.push_back({"Content-Security-Policy", csp_with_hashes(csp, hashes)});
        }
        response.body = std::move(*content);
        return response;
    }

    return HttpResponse{500,
                        "text/plain",
                        {{"Access-Control-Allow-Origin", std::string(page_origin)}},
                        "asset not found: " + request.name};
}

} // namespace tw
