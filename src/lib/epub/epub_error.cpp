/*
 * Formats writer failures as message and cause, and system codes through the file layer.
 */
#include "src/lib/epub/epub_error.hpp"

#include "framework/plugins/file_io.hpp"

namespace tw {

std::string epub_error_to_string(const EpubError& error) {
    return error.message + ": " + error.cause;
}

std::string io_error_to_string(int code) {
    return file_io::os_error_text(code);
}

} // namespace tw
