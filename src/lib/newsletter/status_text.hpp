#pragma once

#include <string>

namespace tw {

// "400 Bad Request": the code and its standard reason phrase, or "<unknown status code>" for a
// code that has none.
std::string status_text(long code);

} // namespace tw
