#pragma once

#include <optional>
#include <string>

namespace tw {

// A failure of the EPUB writer or the ZIP writer under it: what the writer was doing and what the
// archive library or the system said.
struct EpubError {
    std::string message; // "could not create file 'OEBPS/toc.ncx' in epub", ...
    std::string cause;   // the underlying error's own description
};

// Nothing when the operation succeeded.
using EpubStatus = std::optional<EpubError>;

// The display text of a writer failure: message, ": " and cause.
std::string epub_error_to_string(const EpubError& error);

// The display text of a system error: the system's message, a blank and "(os error N)".
std::string io_error_to_string(int code);

} // namespace tw
