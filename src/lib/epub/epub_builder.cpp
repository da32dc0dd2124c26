/*
 * Builds an EPUB in an in-memory zip and then writes it to a file descriptor. start must run
 * first: it opens the zip and adds the mimetype, container and display-option entries. metadata,
 * stylesheet, add_cover_image and add_content then add entries and record them in model_. generate
 * renders the package files from model_ and finishes archive_, and only then can write_to copy it
 * out. Each call returns the first error it meets, naming the file involved.
 */
#include "src/lib/epub/epub_builder.hpp"

#include <cerrno>
#include <unistd.h>

#include "src/lib/epub/book_identifier.hpp"
#include "src/lib/epub/xml_text.hpp"

namespace tw {
namespace {

constexpr std::string_view content_folder = "OEBPS/";

EpubError entry_failure(const std::string& name, const ZipEntryFailure& failure) {
    // The failure's stage picks the wording: a failed start reads as not created, any other
    // failure as not written.
    const char* verb = failure.stage == ZipEntryFailure::Stage::start ? "could not create file '"
                                                                      : "could not write file '";
    return {verb + name + "' in epub", failure.cause};
}

} // namespace

EpubStatus EpubBuilder::start() {
    if (auto cause = zip_.open())
        return EpubError{"could not write mimetype in epub", *cause};
    // Stored uncompressed and added right after opening, so the mimetype is the archive's first
    // entry, as the EPUB container format requires.
    if (auto failure = zip_.add("mimetype", std::string("application/epub+zip"), ZipMethod::stored))
        return EpubError{"could not write mimetype in epub", failure->cause};
    if (auto error = add_entry("META-INF/container.xml", std::string(container_xml)))
        return error;
    return add_entry("META-INF/com.apple.ibooks.display-options.xml",
                     std::string(display_options_xml));
}

// Only author, title and lang are accepted; a repeated key replaces the earlier value, and any
// other key is an error that leaves model_ unchanged.
EpubStatus EpubBuilder::metadata(std::string_view key, std::string value) {
    if (key == "author")
        model_.author = std::move(value);
    else if (key == "title")
        model_.title = std::move(value);
    else if (key == "lang")
        model_.language = std::move(value);
    else
        return EpubError{"invalid metadata '" + std::string(key) + "'", "unknown key"};
    return std::nullopt;
}

EpubStatus EpubBuilder::stylesheet(std::string css) {
    const std::string file_name = "stylesheet.css";
    if (auto error = add_entry(std::string(content_folder) + file_name, std::move(css)))
        return error;
    // The manifest item is recorded only after the zip entry was written, so a failed write leaves
    // model_ without it.
    model_.items.push_back({manifest_id(file_name), file_name, "text/css"});
    return std::nullopt;
}

EpubStatus EpubBuilder::add_cover_image(std::string name, std::vector<std::uint8_t> bytes,
                                        std::string media_type) {
    const std::string entry = std::string(content_folder) + name;
    if (auto failure = zip_.add(entry, std::move(bytes), ZipMethod::deflate))
        return entry_failure(entry, *failure);
    model_.items.push_back({"cover-image", std::move(name), std::move(media_type)});
    model_.has_cover = true;
    return std::nullopt;
}

EpubStatus EpubBuilder::add_content(std::string file_name, std::string document, std::string title,
                                    std::string reference_type) {
    if (auto error = add_entry(std::string(content_folder) + file_name, std::move(document)))
        return error;
    std::string id = manifest_id(file_name);
    model_.items.push_back({id, file_name, "application/xhtml+xml"});
    // Each page goes both into the manifest items and into pages, in call order.
    model_.pages.push_back(
        {std::move(id), std::move(file_name), std::move(title), std::move(reference_type)});
    return std::nullopt;
}

EpubStatus EpubBuilder::generate() {
    // A fresh random URN is made at each generation; if the random source cannot be read, nothing
    // more is added to the zip.
    const BookIdentifier identifier = new_book_identifier();
    if (identifier.error != 0)
        return EpubError{"could not render template for content.opf",
                         io_error_to_string(identifier.error)};
    model_.identifier = identifier.urn;

    if (auto error = add_entry("OEBPS/content.opf", render_content_opf(model_)))
        return error;
    if (auto error = add_entry("OEBPS/toc.ncx", render_toc_ncx(model_)))
        return error;
    if (auto error = add_entry("OEBPS/nav.xhtml", render_nav_xhtml(model_)))
        return error;
    // generated_ is set only after finish succeeds, so write_to refuses an archive that was never
    // completed.
    if (auto cause = zip_.finish(archive_))
        return EpubError{"error writing zip file", *cause};
    generated_ = true;
    return std::nullopt;
}

EpubStatus EpubBuilder::write_to(int fd) {
    if (!generated_)
        return EpubError{"error writing to file", "the book has not been generated"};
    const char* data = archive_.data();
    std::size_t left = archive_.size();
    // Retries after EINTR and continues after partial writes; a zero-byte write is reported as an
    // error instead of looping forever.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return EpubError{"error writing to file", io_error_to_string(errno)};
        }
        if (written == 0)
            return EpubError{"error writing to file", "failed to write whole buffer"};
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

EpubStatus EpubBuilder::add_entry(std::string name, std::string data) {
    if (auto failure = zip_.add(name, std::move(data), ZipMethod::deflate))
        return entry_failure(name, *failure);
    return std::nullopt;
}

} // namespace tw
