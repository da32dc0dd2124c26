#pragma once

#include <optional>
#include <string>

#include "src/lib/args/records.hpp"

namespace tw {

// Builds the whole EPUB in memory and writes it to args.path; nothing on success, otherwise the
// failing operation's own display text. Runs to its end on the calling thread.
std::optional<std::string> export_epub(const ExportArgs& args);
// The same, taking the decoded cover bytes over instead of copying them.
std::optional<std::string> export_epub(ExportArgs&& args);

} // namespace tw
