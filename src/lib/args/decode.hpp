#pragma once

#include <vector>

#include "framework/ipc.hpp"
#include "framework/result.hpp"
#include "records.hpp"

namespace tw {

// The host's argument records from the JSON value the page sent. A record is read from an object by
// key (keys visited in ascending byte order, unknown keys skipped) or from an array by position;
// the first failure ends decoding and its message is the error text.
Result<ExportArgs> deserialize_export_args(const Json& value);
// The same record, with the settings moved out of `value` instead of copied.
Result<ExportArgs> deserialize_export_args(Json&& value);
Result<BookStructure> deserialize_book_structure(const Json& value);
Result<std::vector<BookItem>> deserialize_item_list(const Json& value);
Result<BookItem> deserialize_book_item(const Json& value);
Result<SubscribeArgs> deserialize_subscribe_args(const Json& value);

} // namespace tw
