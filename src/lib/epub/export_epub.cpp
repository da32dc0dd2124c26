#include "src/lib/epub/export_epub.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "src/lib/epub/book_pages.hpp"
#include "src/lib/epub/epub_builder.hpp"

namespace tw {
namespace {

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
            if (auto error = book.add_content(
                    page_file_name(list.prefix, number),
                    render_chapter_page(item.title, item.content, item.suppress_heading),
                    item.title, "text"))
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
    if (auto error = book.metadata("author", args.author))
        return error;
    if (auto error = book.metadata("title", args.title))
        return error;
    if (auto error = book.stylesheet(stylesheet_for(heading_declarations(args.settings))))
        return error;
    if (std::optional<CoverChoice> cover =
            cover_from_settings(args.settings, std::move(cover_bytes))) {
        if (auto error = book.add_cover_image(std::move(cover->entry_name), std::move(cover->bytes),
                                              std::move(cover->media_type)))
            return error;
    }
    if (auto error = add_pages(book, args.structure))
        return error;
    return book.generate();
}

std::optional<std::string> write_book(const ExportArgs& args,
                                      std::optional<std::vector<std::uint8_t>> cover_bytes) {
    // A path with a NUL byte would reach the system cut short, naming another file.
    if (args.path.find('\0') != std::string::npos)
        return std::string("file name contained an unexpected NUL byte");

    EpubBuilder book;
    if (auto error = assemble(book, args, std::move(cover_bytes)))
        return epub_error_to_string(*error);

    // Created or emptied only now, with the whole book ready to be written. O_NONBLOCK turns a
    // FIFO without a reader into an error instead of a hang of the calling thread.
    const int fd =
        ::open(args.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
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

} // namespace

std::optional<std::string> export_epub(const ExportArgs& args) {
    return write_book(args, args.cover_bytes);
}

std::optional<std::string> export_epub(ExportArgs&& args) {
    return write_book(args, std::move(args.cover_bytes));
}

} // namespace tw
