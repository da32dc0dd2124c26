#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

// One page of the EPUB.
struct BookItem {
    std::string title;
    std::string content; // an XHTML fragment, passed through unchanged
    bool suppress_heading = false;
};

struct BookStructure {
    std::vector<BookItem> front;
    std::vector<BookItem> body;
    std::vector<BookItem> back;
};

// The argument record of export_epub.
struct ExportArgs {
    std::string title;
    std::string author;
    BookStructure structure;
    std::string path;
    nlohmann::json settings; // kept undecoded
    // settings.epub.coverImage.bytes already converted by the rule of bytes_from_json_numbers, when
    // the decoder did that on the way; the array in settings is then left empty.
    std::optional<std::vector<std::uint8_t>> cover_bytes = std::nullopt;
};

// The argument record of subscribe_newsletter.
struct SubscribeArgs {
    std::string email;
};

} // namespace tw
