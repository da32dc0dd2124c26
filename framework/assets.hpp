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
    std::string_view key;                // "/index.html", "/assets/index-x.js"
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
    virtual void for_each(const std::function<void(std::string_view key,
                                                   std::span<const std::uint8_t> stored)>& fn) const = 0;
    // The global script hashes, then those of the page with this key.
    virtual std::vector<CspHashSource> csp_hashes(std::string_view key) const = 0;
};

// The provider over a generated table.
std::unique_ptr<AssetProvider> make_asset_provider(const AssetTable& table);

// Answers one asset request: URL -> key, the lookup order, content type, and for HTML pages the
// policy extended by the page's hashes. page_origin is e.g. "tomeweave://localhost".
HttpResponse serve_asset(const AssetProvider& assets, std::string_view uri,
                         std::string_view page_origin, std::string_view csp);

} // namespace tw
