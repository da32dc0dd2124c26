#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The two fixed files under META-INF/.
extern const std::string_view container_xml;
extern const std::string_view display_options_xml;

// The name that nav.xhtml gives the writer.
extern const std::string_view epub_generator;

// One file of the manifest, in the order the files were added.
struct ManifestItem {
    std::string id;
    std::string href;
    std::string media_type;
};

// One page in reading order.
struct PageEntry {
    std::string id;
    std::string file_name;
    std::string title; // no contents entry when empty
    std::string reference_type;
};

// What the package and navigation documents are made from.
struct PackageModel {
    std::string identifier; // "urn:uuid:..."
    std::string title;
    std::string author; // no creator element when empty
    std::string language = "en";
    std::string contents_name = "Table Of Contents";
    bool has_cover = false;
    std::vector<ManifestItem> items;
    std::vector<PageEntry> pages;
};

std::string render_content_opf(const PackageModel& model);
std::string render_toc_ncx(const PackageModel& model);
std::string render_nav_xhtml(const PackageModel& model);

} // namespace tw
