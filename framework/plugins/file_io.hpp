#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "framework/ipc.hpp"
#include "framework/result.hpp"
#include "resource_table.hpp"

namespace tw::file_io {

namespace fs = std::filesystem;

// The system's text for an error number: its message and "(os error <n>)", as in
// "Permission denied (os error 13)".
std::string os_error_text(int error_number);

// "<what> <path>: <os_error_text>", the one form of every system failure the fs commands report.
std::string system_error(std::string_view what, const fs::path& path, int error_number);

Result<Bytes> read_all(const fs::path& path);

// Where a safe replacement stopped, with the system's error number: `prepare` before anything was
// written (the target is a folder, missing with create false, not writable by the user, or no
// temporary file could be made),
// `write` while filling, flushing or renaming the temporary file.
struct ReplaceFailure {
    enum class Step { prepare, write } step;
    int error;
};

// Replaces the whole file so that a failure or crash at any point leaves the old contents or the
// new ones, never a mix: fill writes the new contents into a temporary file beside the target
// (returning 0 or an errno value), which is then flushed to disk and renamed over it. The file ends
// up with mode when given, else an existing file's permission bits, else 0666 less the umask, and
// the temporary file never has more rights than that while it is written. With create false a
// missing file is an error; an existing file the user may not write is refused. A symlinked target
// is written through the link. On failure the temporary file is removed; after success so are those
// that crashed writers left for the target.
std::optional<ReplaceFailure> replace_through_temporary(const fs::path& path, bool create,
                                                        std::optional<mode_t> mode,
                                                        const std::function<int(int fd)>& fill);

// replace_through_temporary with the bytes of data.
Result<bool> replace_file(const fs::path& path, std::string_view data, bool create);
Result<bool> append_file(const fs::path& path, std::string_view data, bool create);
// Copies contents and permission bits into to, in the same safe form as replace_file.
Result<bool> copy_file(const fs::path& from, const fs::path& to);

// The FileInfo answer of stat, lstat and fstat.
Result<Json> stat_path(const fs::path& path, bool follow_links);
Result<Json> stat_fd(int fd, const fs::path& path_for_errors);

// A file the page opened; closed when the last command using it has finished.
class OpenFile : public Resource {
public:
    OpenFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~OpenFile() override;
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

private:
    int fd_;
    fs::path path_;
};

struct OpenOptions {
    bool read = false, write = false, append = false, truncate = false, create = false,
         create_new = false;
};
Result<int> open_file(const fs::path& path, const OpenOptions& options);

// Reads a text file one line at a time for read_text_file_lines_next.
class LineReader : public Resource {
public:
    LineReader(int fd, fs::path path) : file_(fd, std::move(path)) {}
    // The next line without its "\n" or "\r\n"; nothing at the end of the file.
    Result<std::optional<std::string>> next_line();

private:
    OpenFile file_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool eof_ = false;
};

// Bytes that are not UTF-8 become U+FFFD, so that a text answer is always valid JSON text.
std::string valid_utf8(std::string_view bytes);

} // namespace tw::file_io
