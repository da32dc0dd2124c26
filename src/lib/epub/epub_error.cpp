#include "src/lib/epub/epub_error.hpp"

#include <system_error>

namespace tw {

std::string epub_error_to_string(const EpubError& error) {
    return error.message + ": " + error.cause;
}

std::string io_error_to_string(int code) {
    std::string text = std::system_category().message(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace tw
