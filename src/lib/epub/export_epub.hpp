#pragma once

#include <optional>
#include <string>

#include "src/lib/args/records.hpp"

namespace tw {

// Builds the whole EPUB in memory and writes it to args.path through a temporary file beside it,
// renamed over the target (an existing file keeps its permission bits; a device or pipe is written
// into); nothing on success, otherwise the failing operation's own display text. A failure leaves
// any file at the path as it was. Runs to its end on the calling thread.
std::optional<std::string> export_epub(const ExportArgs& args);
// The same, taking the decoded cover bytes over instead of copying them.
std::optional<std::string> export_epub(ExportArgs&& args);

} // namespace tw
