/*
 * Renders the three generated documents of the package (content.opf, toc.ncx and nav.xhtml) from a
 * PackageModel, and holds the fixed META-INF texts and the generator name. Each renderer first
 * collects its repeated elements in a LineList, one entry per manifest item, page or contents
 * entry. It then pastes that list into a fixed template whose layout is spelled out line by line.
 * Only pages with a non-empty title reach the two contents documents, while the spine and the
 * guide take every page. Every model string goes through the text or attribute escaping before it
 * is written.
 */
#include "src/lib/epub/epub_documents.hpp"

#include "src/lib/epub/xml_text.hpp"

namespace tw {

// Points readers at the package document: full-path has to name the entry that content.opf is
// stored under, OEBPS/content.opf, or readers cannot find the book.
const std::string_view container_xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\" "
    "/>\n"
    "  </rootfiles>\n"
    "</container>\n";

const std::string_view display_options_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<display_options>\n"
                                             "  <platform name=\"*\">\n"
                                             "    <option name=\"specified-fonts\">true</option>\n"
                                             "  </platform>\n"
                                             "</display_options>\n";

const std::string_view epub_generator = "Tomeweave EPUB writer";

namespace {

constexpr std::string_view xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view opf_namespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view dc_namespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view ncx_namespace = "http://www.daisy.org/z3986/2005/ncx/";
constexpr std::string_view xhtml_namespace = "http://www.w3.org/1999/xhtml";

// Lines joined with line feeds: each list of the documents is built this way before it is
// indented, so an empty list becomes one empty line of its template.
class LineList {
public:
    // Puts the separator before every line but the first, so the text never ends in a line feed
    // and each template adds its own: adding "a" then "b" gives "a\nb".
    void add(std::string line) {
        if (!first_)
            text_ += '\n';
        text_ += line;
        first_ = false;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    // Kept apart from text_: a first line that is empty leaves text_ empty, yet the next line
    // still needs its separator.
    bool first_ = true;
};

// Pages that get a navigation point and a list item.
std::vector<const PageEntry*> contents_entries(const PackageModel& model) {
    // Pointers into model.pages, in page order; they stay valid only while model.pages is
    // unchanged, and both callers use them at once.
    std::vector<const PageEntry*> entries;
    for (const PageEntry& page : model.pages) {
        if (!page.title.empty())
            entries.push_back(&page);
    }
    return entries;
}

} // namespace

std::string render_content_opf(const PackageModel& model) {
    LineList optional_metadata;
    // Refers by id to the manifest item cover-image; has_cover adds nothing else to the package.
    if (model.has_cover)
        optional_metadata.add("<meta name=\"cover\" content=\"cover-image\"/>");

    LineList manifest;
    for (const ManifestItem& item : model.items) {
        manifest.add("<item media-type=\"" + escape_xml_attribute(item.media_type) + "\" id=\"" +
                     escape_xml_attribute(item.id) + "\" href=\"" +
                     escape_xml_attribute(item.href) + "\"/>");
    }
    LineList spine;
    LineList guide;
    // Spine and guide take every page, titled or not, so an untitled page gets a guide reference
    // with an empty title.
    for (const PageEntry& page : model.pages) {
        spine.add("<itemref idref=\"" + escape_xml_attribute(page.id) + "\"/>");
        guide.add("<reference type=\"" + escape_xml_attribute(page.reference_type) + "\" title=\"" +
                  escape_xml_attribute(page.title) + "\" href=\"" +
                  escape_xml_attribute(page.file_name) + "\"/>");
    }

    std::string opf;
    opf += xml_declaration;
    opf += "<package version=\"2.0\" xmlns=\"";
    opf += opf_namespace;
    // unique-identifier has to equal the id of the dc:identifier element below, which is fixed to
    // the same epub-id-1.
    opf += "\" unique-identifier=\"epub-id-1\">\n";
    opf += "  <metadata xmlns:dc=\"";
    opf += dc_namespace;
    opf += "\"\n";
    opf += "            xmlns:opf=\"";
    opf += opf_namespace;
    opf += "\">\n";
    opf += "    <dc:identifier id=\"epub-id-1\">" + escape_xml_text(model.identifier) +
           "</dc:identifier>\n";
    opf += "    <dc:title>" + escape_xml_text(model.title) + "</dc:title>\n";
    // These blank lines belong to the fixed layout: removing them changes the output bytes, not
    // the meaning.
    opf += "    \n";
    opf += "    <dc:language>" + escape_xml_text(model.language) + "</dc:language>\n";
    opf += "    \n";
    if (!model.author.empty()) {
        opf += "    \n";
        opf +=
            "    <dc:creator opf:role=\"aut\">" + escape_xml_text(model.author) + "</dc:creator>\n";
        opf += "    \n";
        opf += "    \n";
    }
    opf += indent_lines(optional_metadata.text(), 4) + "\n";
    opf += "  </metadata>\n";
    opf += "  <manifest>\n";
    // The fixed items come before the model's, and the spine's toc="ncx" names the first of them
    // by its id.
    opf += "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    opf += "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    opf += indent_lines(manifest.text(), 4) + "\n";
    opf += "  </manifest>\n";
    opf += "  <spine toc=\"ncx\">\n";
    opf += indent_lines(spine.text(), 4) + "\n";
    opf += "  </spine>\n";
    opf += "  <guide>\n";
    // The contents page leads the guide, ahead of the pages' own references.
    opf += "    <reference type=\"toc\" title=\"" + escape_xml_attribute(model.contents_name) +
           "\" href=\"nav.xhtml\"/>\n";
    opf += indent_lines(guide.text(), 4) + "\n";
    opf += "  </guide>\n";
    opf += "</package>\n";
    return opf;
}

std::string render_toc_ncx(const PackageModel& model) {
    LineList points;
    // Counts titled pages only, from 1, so playOrder and the ids have no gaps: titles "A", "" and
    // "B" give navPoint-1 for A and navPoint-2 for B.
    int order = 0;
    for (const PageEntry* page : contents_entries(model)) {
        const std::string k = std::to_string(++order);
        // Each point spans several lines. The NCX label trims Unicode whitespace from the title,
        // while nav.xhtml keeps the title as given.
        points.add("<navPoint playOrder=\"" + k + "\" id=\"navPoint-" + k + "\">\n" +
                   "  <navLabel>\n" + "   <text>" +
                   escape_xml_text(trim_unicode_whitespace(page->title)) + "</text>\n" +
                   "  </navLabel>\n" + "  <content src=\"" + escape_xml_attribute(page->file_name) +
                   "\"/>\n" + "</navPoint>");
    }

    std::string ncx;
    ncx += xml_declaration;
    ncx += "<ncx version=\"2005-1\" xmlns=\"";
    ncx += ncx_namespace;
    ncx += "\">\n";
    ncx += "  <head>\n";
    // Depth 1 matches the flat navMap: every point is at the top level.
    ncx += "    <meta name=\"dtb:depth\" content=\"1\" />\n";
    ncx += "    <meta name=\"dtb:totalPageCount\" content=\"0\" />\n";
    ncx += "    <meta name=\"dtb:maxPageNumber\" content=\"0\" />\n";
    ncx += "  </head>\n";
    ncx += "  <docTitle>\n";
    // The document title is the contents name, not the book's title.
    ncx += "    <text>" + escape_xml_text(model.contents_name) + "</text>\n";
    ncx += "  </docTitle>\n";
    ncx += "  <navMap>\n";
    ncx += indent_lines(points.text(), 4) + "\n";
    ncx += "  </navMap>\n";
    ncx += "</ncx>\n";
    return ncx;
}

std::string render_nav_xhtml(const PackageModel& model) {
    LineList items;
    for (const PageEntry* page : contents_entries(model)) {
        items.add("<li><a href=\"" + escape_xml_attribute(page->file_name) + "\">" +
                  escape_xml_text(page->title) + "</a></li>");
    }
    const std::string list = "<ol>\n" + indent_lines(items.text(), 2) + "\n</ol>";

    // Escaped once and used for both the head title and the heading.
    const std::string contents_name = escape_xml_text(model.contents_name);
    std::string nav;
    nav += xml_declaration;
    nav += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
           "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n";
    nav += "<html xmlns=\"";
    nav += xhtml_namespace;
    nav += "\">\n";
    nav += "<head>\n";
    nav += "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
    nav += "  <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n";
    nav +=
        "  <meta name=\"generator\" content=\"" + escape_xml_attribute(epub_generator) + "\" />\n";
    nav += "  <title>" + contents_name + "</title>\n";
    // A relative href, since nav.xhtml and stylesheet.css are entries of the same directory.
    nav += "  <link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" />\n";
    nav += "</head>\n";
    nav += "<body>\n";
    nav += "  <div id=\"toc\">\n";
    nav += "    <h1 id=\"toc-title\">" + contents_name + "</h1>\n";
    nav += indent_lines(list, 4) + "\n";
    nav += "  </div>\n";
    nav += "</body>\n";
    nav += "</html>\n";
    return nav;
}

} // namespace tw
