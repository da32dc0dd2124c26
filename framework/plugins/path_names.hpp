#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::path_names {

// Lexical operations on "/"-separated paths, as the page's path helpers expect them. None of them
// looks at the file system.
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
// Joined from the right until a part is absolute, then against cwd.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
std::string dirname(std::string_view path);
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

} // namespace tw::path_names
