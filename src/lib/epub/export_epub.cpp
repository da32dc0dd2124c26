#include "src/lib/epub/export_epub.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/plugins/file_io.hpp"

#include "src/lib/epub/book_pages.hpp"
#include "src/lib/epub/epub_builder.hpp"
#include "src/lib/epub/xml_text.hpp"

namespace tw {
namespace {

// A text the front end sent, as the package may hold it: a character that XML forbids would leave
// the documents unreadable.
std::string xml_text(std::string text) {
    drop_non_xml_characters(text);
    return text;
}

EpubStatus add_pages(EpubBuilder& book, const BookStructure& structure) {
    struct List {
        const std::vector<BookItem>& items;
        std::string_view prefix;
    };
    const List lists[] = {
        {structure.front, "front_"}, {structure.body, "chapter_"}, {structure.back, "back_"}};
    std::int32_t number = 1;
    for (const List& list : lists) {
        for (const BookItem& item : list.items) {
            std::string title = xml_text(item.title);
            std::string page = render_chapter_page(title, item.content, item.suppress_heading);
            // Neither the page's frame nor its escaped title holds such characters: this pass
            // over the whole page only takes them out of the content.
            drop_non_xml_characters(page);
            if (auto error = book.add_content(page_file_name(list.prefix, number), std::move(page),
                                              std::move(title), "text"))
                return error;
            ++number;
        }
    }
    return std::nullopt;
}

// Everything up to the complete archive in memory: the destination is not touched yet.
EpubStatus assemble(EpubBuilder& book, const ExportArgs& args,
                    std::optional<std::vector<std::uint8_t>> cover_bytes) {
    if (auto error = book.start())
        return error;
    if (auto error = book.metadata("author", xml_text(args.author)))
        return error;
    if (auto error = book.metadata("title", xml_text(args.title)))
        return error;
    if (auto error = book.stylesheet(stylesheet_for(heading_declarations(args.settings))))
        return error;
    if (std::optional<CoverChoice> cover =
            cover_from_settings(args.settings, std::move(cover_bytes))) {
        if (auto error = book.add_cover_image(std::move(cover->entry_name), std::move(cover->bytes),
                                              xml_text(std::move(cover->media_type))))
            return error;
    }
    if (auto error = add_pages(book, args.structure))
        return error;
    return book.generate();
}

// A device or a pipe cannot be replaced by another file: the book is written into it.
std::optional<std::string> write_in_place(const std::string& path, EpubBuilder& book) {
    // O_NONBLOCK turns a FIFO without a reader into an error instead of a hang of the calling
    // thread.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return io_error_to_string(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    EpubStatus written = book.write_to(fd);
    // A failed close can be the first report of a failed write (network file systems).
    const int closed = ::close(fd);
    const int close_error = errno;
    if (written)
        return epub_error_to_string(*written);
    if (closed != 0 && close_error != EINTR)
        return epub_error_to_string({"error writing to file", io_error_to_string(close_error)});
    return std::nullopt;
}

std::optional<std::string> write_book(const ExportArgs& args,
                                      std::optional<std::vector<std::uint8_t>> cover_bytes) {
    // A path with a NUL byte would reach the system cut short, naming another file.
    if (args.path.find('\0') != std::string::npos)
        return std::string("file name contained an unexpected NUL byte");

    EpubBuilder book;
    if (auto error = assemble(book, args, std::move(cover_bytes)))
        return epub_error_to_string(*error);

    struct stat existing {};
    if (::stat(args.path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISDIR(existing.st_mode))
        return write_in_place(args.path, book);

    // A file is replaced as the file commands replace one, so that the writer's earlier book
    // survives any failure or crash until the new one is complete.
    EpubStatus written;
    const auto failed =
        file_io::replace_through_temporary(args.path, true, std::nullopt, [&](int fd) {
            written = book.write_to(fd);
            return written ? EIO : 0; // the builder's own error is the one reported
        });
    if (written)
        return epub_error_to_string(*written);
    if (!failed)
        return std::nullopt;
    if (failed->step == file_io::ReplaceFailure::Step::prepare)
        return io_error_to_string(failed->error);
    return epub_error_to_string({"error writing to file", io_error_to_string(failed->error)});
}

} // namespace

std::optional<std::string> export_epub(const ExportArgs& args) {
    return write_book(args, args.cover_bytes);
}

std::optional<std::string> export_epub(ExportArgs&& args) {
    return write_book(args, std::move(args.cover_bytes));
}

} // namespace tw
