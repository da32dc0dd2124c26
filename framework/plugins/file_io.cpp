/*
 * Provides file operations built on POSIX calls, and turns errors into text naming the action, the
 * path and the OS error number. Whole-file writes and copies go through replace_through_temporary.
 * It creates a hidden temporary beside the target, fills it through a callback, syncs it and
 * renames it over the target, then syncs the folder and removes temporaries left by dead writers.
 * Appends, reads, stat queries and open_file act on the path directly, and OpenFile closes its
 * descriptor when it goes out of scope. LineReader reads its OpenFile in chunks and hands out one
 * line at a time, each passed through valid_utf8.
 */
#include "file_io.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tw::file_io {

namespace {

// The read and copy buffers are this size and live on the stack.
constexpr std::size_t kChunk = 64 * 1024;

Result<bool> failure(std::string_view what, const fs::path& path, int error_number) {
    return Result<bool>::failure(system_error(what, path, error_number));
}

// A write may accept only part of the data, so the loop continues until everything is written. An
// interrupted call is retried. Any other error returns false and leaves errno for the caller to
// report.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns the number of bytes read, 0 at end of file, or -1 with errno set.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// The file a write lands in: the link's final target when path is a symlink, so that replacing
// the file does not replace the link itself.
fs::path write_target(const fs::path& path) {
    // Only a symlink is followed. A plain path, a missing path, or a link that cannot be resolved
    // is returned as given.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        auto target = fs::weakly_canonical(path, ec);
        if (!ec)
            return target;
    }
    return path;
}

// ".<name>.tmp-": the start of every temporary file name of the target called name. Long names are
// cut so that the temporary name still fits the 255 bytes a name may have.
std::string temp_prefix(const std::string& name) {
    // Example: a 250-byte name keeps 200 bytes, giving a 206-byte prefix. A pid and a counter of
    // up to ten digits each bring the whole name to at most 227 bytes.
    return "." + name.substr(0, 200) + ".tmp-";
}

// "<prefix><pid>-<n>": hidden, beside the target, distinct across processes and calls.
std::string temp_name(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    // The pid keeps processes apart, and the atomic counter keeps calls and threads apart within
    // one process. A result looks like ".book.json.tmp-4321-3".
    return temp_prefix(name) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The writer's process id in a temporary file name of the prefix, or 0 when it is not one.
pid_t temp_writer(std::string_view entry, std::string_view prefix) {
    auto number = [](std::string_view digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (entry.substr(0, prefix.size()) != prefix)
        return 0;
    entry.remove_prefix(prefix.size());
    // Example: ".book.json.tmp-1234-7" with the prefix ".book.json.tmp-" leaves "1234-7", which
    // yields 1234. At most nine digits may come before the dash, which keeps the value inside stol
    // and pid_t. Forms such as "1234-x" or "-7" yield 0.
    const auto dash = entry.find('-');
    if (dash == std::string_view::npos || dash > 9 || !number(entry.substr(0, dash)) ||
        !number(entry.substr(dash + 1)))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dash))));
}

// Removes the temporary files of the target whose writing process no longer runs: a crash or a
// kill left them. Our own process's are left alone, as another thread may be writing one.
void remove_stale_temporaries(const fs::path& folder, const std::string& name) {
    // A target with no folder part lives in the current directory. If the folder cannot be opened,
    // the cleanup is skipped.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = temp_prefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = temp_writer(entry->d_name, prefix);
        // Signal 0 only probes for the process. ESRCH means it no longer exists. EPERM means it
        // still runs under another user, so its file is kept.
        if (writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Syncing the folder makes the rename itself durable. A folder that cannot be opened is ignored.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// fill writes the new contents to the temporary's descriptor and returns 0 or an errno value.
// Refusals made before any file exists come back as Step::prepare. Failures while filling, setting
// the mode, syncing, closing or renaming come back as Step::write, with the temporary removed.
// nullopt means the target now holds the new contents. A given mode is applied exactly. Without
// one, an existing file keeps its permission bits and a new file gets 0666 less the umask.
std::optional<ReplaceFailure> replace_through_temporary(const fs::path& path, bool create,
                                                        std::optional<mode_t> mode,
                                                        const std::function<int(int fd)>& fill) {
    auto prepare_failure = [](int error) {
        return ReplaceFailure{ReplaceFailure::Step::prepare, error};
    };
    fs::path target = write_target(path);
    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    // errno is read straight after stat, and only ENOENT counts as a missing file.
    if (!exists && errno != ENOENT)
        return prepare_failure(errno);
    // A folder cannot be replaced by a file, so it is refused with EISDIR.
    if (exists && S_ISDIR(existing.st_mode))
        return prepare_failure(EISDIR);
    // Without create, a missing target is refused with ENOENT and nothing is made.
    if (!exists && !create)
        return prepare_failure(ENOENT);
    // The rename would replace a file that the user may not write (read-only, or another user's in
    // a folder the user may write): refused as opening it for writing would be.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return prepare_failure(errno);
    // Keeps all 07777 bits, including setuid, setgid and sticky, and fchmod reapplies them below.
    // Example: an existing file at 0600 stays at 0600.
    if (!mode && exists)
        mode = existing.st_mode & 07777;

    // Created with the final bits (less the umask) rather than widened or narrowed afterwards:
    // others must not read a private file's new contents while they are written.
    const mode_t initial = mode ? (*mode & 0777) : 0666;
    // The temporary shares the target's folder so the rename stays within one file system.
    fs::path folder = target.parent_path();
    std::string temp;
    int fd = -1;
    // O_EXCL makes each name a new file. A name that is already taken gives EEXIST and is retried
    // with the next counter value, up to 100 times. Any other error stops the loop at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = (folder / temp_name(target.filename().string())).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, initial);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return prepare_failure(errno);

    int error = fill(fd);
    // fill's error takes precedence. fchmod sets the exact bits, unaffected by the umask that
    // trimmed the creation mode.
    if (error == 0 && mode && ::fchmod(fd, *mode) != 0)
        error = errno;
    // The data is synced before the rename, so the target never names contents that are not yet on
    // disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The descriptor is closed on every path, but a close error is reported only when nothing
    // failed earlier.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    // On any failure in this step the temporary is removed and the target is left as it was.
    if (error != 0) {
        ::unlink(temp.c_str());
        return ReplaceFailure{ReplaceFailure::Step::write, error};
    }
    sync_folder(folder);
    // Cleanup runs only after a successful replace, and only for this target's name.
    remove_stale_temporaries(folder, target.filename().string());
    return std::nullopt;
}

namespace {

// The failure's errno goes into the message whichever step produced it.
Result<bool> replaced(const std::optional<ReplaceFailure>& failed, std::string_view what,
                      const fs::path& path) {
    if (failed)
        return failure(what, path, failed->error);
    return true;
}

// Milliseconds since the epoch, with nanoseconds rounded down: tv_sec 2 and tv_nsec 500000000 give
// 2500.
Json timestamp_ms(const struct statx_timestamp& t) {
    return Json(static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

Json file_info(const struct statx& st) {
    Json info = Json::object();
    info["isFile"] = S_ISREG(st.stx_mode);
    info["isDirectory"] = S_ISDIR(st.stx_mode);
    info["isSymlink"] = S_ISLNK(st.stx_mode);
    info["size"] = st.stx_size;
    // statx reports in stx_mask which fields it filled, and any time it did not fill becomes null.
    info["mtime"] = (st.stx_mask & STATX_MTIME) ? timestamp_ms(st.stx_mtime) : Json(nullptr);
    info["atime"] = (st.stx_mask & STATX_ATIME) ? timestamp_ms(st.stx_atime) : Json(nullptr);
    info["birthtime"] = (st.stx_mask & STATX_BTIME) ? timestamp_ms(st.stx_btime) : Json(nullptr);
    // True only when no one has a write bit: 0444 is readonly and 0644 is not. Who is asking does
    // not matter.
    info["readonly"] = (st.stx_mode & 0222) == 0;
    info["fileAttributes"] = nullptr;
    // statx gives the device as major and minor halves, and makedev packs them into one number.
    info["dev"] = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    info["ino"] = st.stx_ino;
    info["mode"] = st.stx_mode;
    info["nlink"] = st.stx_nlink;
    info["uid"] = st.stx_uid;
    info["gid"] = st.stx_gid;
    info["rdev"] = static_cast<std::uint64_t>(makedev(st.stx_rdev_major, st.stx_rdev_minor));
    info["blksize"] = st.stx_blksize;
    info["blocks"] = st.stx_blocks;
    return info;
}

constexpr unsigned kStatMask = STATX_BASIC_STATS | STATX_BTIME;

} // namespace

// strerror's text followed by the number. For error 2, the text ends in " (os error 2)".
std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

// Produces text such as "failed to read file /tmp/a: " followed by os_error_text.
std::string system_error(std::string_view what, const fs::path& path, int error_number) {
    std::string text(what);
    text.append(" ").append(path.string()).append(": ").append(os_error_text(error_number));
    return text;
}

// Reads the whole file into memory one chunk at a time. An empty file yields an empty Bytes. The
// OpenFile closes the descriptor on each return.
Result<Bytes> read_all(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result<Bytes>::failure(system_error("failed to read file", path, errno));
    OpenFile file(fd, path);
    Bytes out;
    char buffer[kChunk];
    while (true) {
        ssize_t n = read_some(fd, buffer, sizeof buffer);
        if (n < 0)
            return Result<Bytes>::failure(system_error("failed to read file", path, errno));
        if (n == 0)
            return out;
        out.insert(out.end(), buffer, buffer + n);
    }
}

// Without create, a missing file fails with ENOENT. An existing file keeps its permission bits.
Result<bool> replace_file(const fs::path& path, std::string_view data, bool create) {
    return replaced(
        replace_through_temporary(path, create, std::nullopt,
                                  [&](int fd) { return write_all(fd, data) ? 0 : errno; }),
        "failed to write file", path);
}

// Appends in place instead of through a temporary, and O_APPEND places every write at the current
// end. A new file gets 0666 less the umask. The data is synced before true is returned.
Result<bool> append_file(const fs::path& path, std::string_view data, bool create) {
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return failure("failed to write file", path, errno);
    OpenFile file(fd, path);
    // errno here comes from whichever of the write or fsync failed.
    if (!write_all(fd, data) || ::fsync(fd) != 0)
        return failure("failed to write file", path, errno);
    return true;
}

// The copy goes through a temporary at the destination, so a failed copy leaves any existing
// destination untouched.
Result<bool> copy_file(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failure("failed to copy file from", from, errno);
    OpenFile source(in, from);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return failure("failed to copy file from", from, errno);
    // fstat checks the file that was actually opened, and a directory source is refused with
    // EISDIR.
    if (S_ISDIR(st.st_mode))
        return failure("failed to copy file from", from, EISDIR);
    auto copy = [&](int out) {
        char buffer[kChunk];
        while (true) {
            ssize_t n = read_some(in, buffer, sizeof buffer);
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (!write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))))
                return errno;
        }
    };
    // The copy receives the source's permission bits, special ones included. The fill returns
    // errno from a failed read or write, and 0 at end of file.
    return replaced(replace_through_temporary(to, true, st.st_mode & 07777, copy),
                    "failed to copy file to", to);
}

Result<Json> stat_path(const fs::path& path, bool follow_links) {
    struct statx st {};
    // Without following links, a symlink describes itself, which is the only way isSymlink can be
    // true.
    int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, kStatMask, &st) != 0)
        return Result<Json>::failure(system_error("failed to get information of", path, errno));
    return file_info(st);
}

Result<Json> stat_fd(int fd, const fs::path& path_for_errors) {
    struct statx st {};
    // AT_EMPTY_PATH with an empty name describes the descriptor itself; the path only labels
    // errors.
    if (::statx(fd, "", AT_EMPTY_PATH, kStatMask, &st) != 0)
        return Result<Json>::failure(
            system_error("failed to get information of", path_for_errors, errno));
    return file_info(st);
}

OpenFile::~OpenFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Read combined with write or append gives O_RDWR, writing alone gives O_WRONLY, and anything else
// gives O_RDONLY. create_new takes precedence over create and adds O_EXCL, so it fails on an
// existing file. The returned descriptor is not wrapped in an OpenFile, so the caller must close
// it.
Result<int> open_file(const fs::path& path, const OpenOptions& o) {
    int flags = O_CLOEXEC;
    bool writes = o.write || o.append;
    if (o.read && writes)
        flags |= O_RDWR;
    else if (writes)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (o.append)
        flags |= O_APPEND;
    if (o.truncate)
        flags |= O_TRUNC;
    if (o.create_new)
        flags |= O_CREAT | O_EXCL;
    else if (o.create)
        flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return Result<int>::failure(system_error("failed to open file", path, errno));
    return fd;
}

// Returns the next line without its newline or a trailing carriage return, nullopt at end of file,
// or a failure when a read fails. buffer_ holds unread data from start_ onward and is compacted
// only before reading more.
Result<std::optional<std::string>> LineReader::next_line() {
    using Answer = Result<std::optional<std::string>>;
    while (true) {
        auto newline = buffer_.find('\n', start_);
        // At end of file, leftover text with no newline still counts as a last line. "a\nb" gives
        // "a", then "b", then nullopt. "a\n" gives "a" and then nullopt, with no empty line after
        // it.
        if (newline != std::string::npos || (eof_ && start_ < buffer_.size())) {
            std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
            std::string line = buffer_.substr(start_, end - start_);
            start_ = newline == std::string::npos ? buffer_.size() : newline + 1;
            // One carriage return is stripped, so "\r\n" endings read the same as "\n".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return std::optional<std::string>(valid_utf8(line));
        }
        if (eof_)
            return std::optional<std::string>();
        buffer_.erase(0, start_);
        start_ = 0;
        char chunk[kChunk];
        ssize_t n = read_some(file_.fd(), chunk, sizeof chunk);
        if (n < 0)
            return Answer::failure(system_error("failed to read file", file_.path(), errno));
        if (n == 0)
            eof_ = true;
        else
            buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Keeps each well-formed sequence. Any byte that starts no valid sequence is replaced by one fixed
// three-byte sequence, and reading resumes at the next byte.
std::string valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
        // 11110xxx gives 4. A continuation byte, or a byte of 0xF8 or above, gives 0, which is
        // invalid.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // A sequence cut off by the end of the input is invalid, and every following byte must
        // have the form 10xxxxxx.
        bool valid = len > 0 && i + len <= in.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        if (valid && len > 1) {
            // Refuse overlong forms, surrogates and code points past U+10FFFF.
            auto c1 = static_cast<unsigned char>(in[i + 1]);
            // Refused examples: C0 80, E0 80 80 and F0 80 80 80 (overlong), ED A0 80 (a
            // surrogate), F4 90 80 80 (past the limit), and any lead byte from F5 to F7.
            if (len == 2)
                valid = c >= 0xC2;
            else if (len == 3)
                valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
            else
                valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90) && c <= 0xF4;
        }
        if (valid) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            // Only the bad byte is skipped, so a valid sequence right after it is kept. The bytes
            // C3 41 become the replacement followed by 41.
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

} // namespace tw::file_io
