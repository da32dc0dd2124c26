#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http_message.hpp"

namespace tw {

struct CspHashSource {
    enum class Kind { Script, Style } kind = Kind::Script;
    std::string_view text; // "'sha256-<44 Base64 characters>'"
};

struct AssetEntry {
    std::string_view key;                 // "/index.html", "/assets/index-x.js"
    std::span<const std::uint8_t> brotli; // the file as one Brotli stream
};

struct PageHashes {
    std::string_view key;
    std::span<const CspHashSource> hashes;
};

// The front end as constant data, generated at build time from frontend/dist.
struct AssetTable {
    std::span<const AssetEntry> assets;
    std::span<const CspHashSource> global_script_hashes;
    std::span<const PageHashes> page_script_hashes;
};

// The table generated at build time from frontend/dist (the tw_assets library defines it).
const AssetTable& embedded_asset_table();

// What the application context holds to serve the front end.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void setup() {}
    // The decompressed bytes of exactly this key; nothing when absent or not decompressible.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual void for_each(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn)
        const = 0;
    // The global script hashes, then those of the page with this key.
    virtual std::vector<CspHashSource> csp_hashes(std::string_view key) const = 0;
};

// The provider over a generated table.
std::unique_ptr<AssetProvider> make_asset_provider(const AssetTable& table);

// Answers one asset request: URL -> key, the lookup order, content type, and for HTML pages the
// policy extended by the page's hashes. page_origin is e.g. "tomeweave://localhost".
HttpResponse serve_asset(const AssetProvider& assets, std::string_view uri,
                         std::string_view page_origin, std::string_view csp);

// The steps of serve_asset one by one, for callers that need only one of them.
struct AssetRequest {
    std::string name; // decoded, what the content type goes by: "fonts/Lato-Bold.ttf"
    std::string key;  // "/fonts/Lato-Bold.ttf"
};
AssetRequest asset_request(std::string_view uri, std::string_view page_origin);
// The key of a request name: "/" and "\" separate segments, empty and "." segments drop out.
std::string asset_key(std::string_view name);
// The content type by the name's extension and the content's first bytes.
std::string asset_content_type(std::string_view name, std::string_view content);
// The policy with script hashes added to script-src and style hashes to style-src.
std::string csp_with_hashes(std::string_view policy, std::span<const CspHashSource> hashes);
// The bytes of one Brotli stream; nothing when it is damaged, truncated or followed by more data.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

} // namespace tw
