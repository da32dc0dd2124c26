#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/epub/epub_documents.hpp"
#include "src/lib/epub/epub_error.hpp"
#include "src/lib/epub/zip_container.hpp"

namespace tw {

// Writes one EPUB 2.0.1 book: the fixed entries when started, one entry per added file, then the
// package and navigation documents. Everything stays in memory until write_to, so a book that
// fails on the way leaves the destination alone. One builder serves one book.
class EpubBuilder {
public:
    EpubBuilder() = default;
    EpubBuilder(const EpubBuilder&) = delete;
    EpubBuilder& operator=(const EpubBuilder&) = delete;

    // Begins the archive: "mimetype", "META-INF/container.xml" and the display-options file.
    EpubStatus start();

    // "author" (empty means no author), "title" or "lang".
    EpubStatus metadata(std::string_view key, std::string value);

    // Stored as "stylesheet.css" beside the pages.
    EpubStatus stylesheet(std::string css);

    // Stored under `name` beside the pages and declared as the book's cover.
    EpubStatus add_cover_image(std::string name, std::vector<std::uint8_t> bytes,
                               std::string media_type);

    // A page in reading order, with a guide reference of `reference_type` and a top-level
    // contents entry unless the title is empty.
    EpubStatus add_content(std::string file_name, std::string document, std::string title,
                           std::string reference_type);

    // Writes content.opf, toc.ncx and nav.xhtml under a new identifier and completes the archive.
    EpubStatus generate();

    // Writes the completed archive into the open file from its current position, in one piece.
    EpubStatus write_to(int fd);

private:
    EpubStatus add_entry(std::string name, std::string data);

    ZipContainer zip_;
    PackageModel model_;
    std::string archive_; // the finished container, once generated
    bool generated_ = false;
};

} // namespace tw
