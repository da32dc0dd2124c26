#pragma once

#include <optional>
#include <string_view>

#include "records.hpp"

namespace tw {

// The ExportArgs record read straight from the JSON text of an export_epub call, in one pass and
// without building a JSON value of the whole book, for the shape the page sends: an object whose
// one "args" member is an ExportArgs object (structure and items as objects, every field present
// once and of its type). settings.epub.coverImage.bytes, when it is an array, arrives converted in
// cover_bytes and stands empty in settings; everything else of settings is what nlohmann::json's
// parser makes of it.
//
// Nothing is returned at the first doubt: text that is not JSON, another shape (array forms, a
// key given twice, a missing or mistyped field), a number of settings that does not fit 64 bits,
// or nesting deeper than the page ever sends. The exact decoder then decides and words the
// message; whenever this one answers, the exact one gives the same record.
std::optional<ExportArgs> fast_export_args(std::string_view call_text);

} // namespace tw
