// The file-system commands: every path is checked against the scope before anything is touched.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "command_args.hpp"
#include "file_io.hpp"
#include "framework/gate.hpp"
#include "framework/path_scope.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;
using file_io::system_error;

// The largest read one "read" call answers; a page asking for more gets it in several calls.
constexpr std::int64_t kMaxReadChunk = 16 * 1024 * 1024;

// One fs call: its arguments, its scope lists and the shared resource table.
class FsCommand {
public:
    // Parses the payload under the fs command's key, so each argument error names the command, as
    // in "invalid args for plugin:fs|write_text_file: `data` is missing".
    FsCommand(PluginCall& call, ResourceTable& table)
        : args(command_key("fs", call.command), call.call.payload), table(table), call_(call) {}

    // The checked path of member path_key, joined to the base directory of member base_key.
    // Argument problems found so far come first, so a bad call is refused before any path check.
    Result<fs::path> path(std::string_view path_key, std::string_view base_key) {
        // Both members are read before ok() is checked, so any argument error recorded so far
        // refuses the call before the scope is consulted. A handler that calls fail first, as
        // cmd_truncate does for a negative `len`, is refused here without a path check.
        std::string path = args.string(path_key);
        auto base = args.optional_integer(base_key);
        if (!args.ok())
            return Result<fs::path>::failure(args.error());
        std::optional<int> base_dir;
        // The range test runs before resolve and before the narrowing cast, so 0, negatives and
        // huge numbers are refused without a lookup. A number in range still has to resolve: 99 is
        // refused as "unknown base directory: 99".
        if (base) {
            bool known = *base > 0 && *base < 1000 &&
                         call_.context.paths.dirs().resolve(static_cast<int>(*base));
            if (!known)
                return Result<fs::path>::failure(unknown_base_directory(*base));
            base_dir = static_cast<int>(*base);
        }
        // The gate is asked once per command and the lists are kept in lists_. rename and
        // copy_file check two paths but fetch the lists only once.
        if (!lists_)
            lists_ = call_.context.gate.scope_lists_for("fs", call_.grants);
        // The check's result is passed back unchanged, refusals such as "forbidden path: <path>"
        // included.
        return call_.context.paths.check_path(path, base_dir, *lists_);
    }

    // The resource of member "rid" when it is open and of type T.
    template <class T> Result<std::shared_ptr<T>> resource() {
        // Reading rid and then checking ok() puts earlier argument errors first. For example,
        // seek's bad `whence` is reported even when the rid is unknown.
        auto rid = args.integer("rid");
        if (!args.ok())
            return Result<std::shared_ptr<T>>::failure(args.error());
        // A non-positive rid is refused without a lookup, because casting a negative to the
        // unsigned id type would wrap it to a huge id.
        auto found = rid > 0 ? table.get<T>(static_cast<std::uint64_t>(rid)) : nullptr;
        if (!found)
            return Result<std::shared_ptr<T>>::failure(unknown_resource_id(rid));
        return found;
    }

    CommandArgs args;
    ResourceTable& table;

private:
    PluginCall& call_;
    // Empty until the first call to path(), then reused for the rest of this one command.
    std::optional<ScopeLists> lists_;
};

// Argument, path and I/O failures all become command failures that carry their error text
// unchanged.
template <class T> CommandResult failed(const Result<T>& r) {
    return command_failure(r.error());
}

// Success answers null; the bool inside the result is never sent.
CommandResult done(const Result<bool>& r) {
    return r ? CommandResult(nullptr) : failed(r);
}

CommandResult cmd_exists(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    std::error_code ec;
    // status follows symlinks, so a link to nothing answers false. ENOENT and ENOTDIR both mean
    // "not there" and also answer false; any other error, such as a parent the user may not
    // search, is reported.
    auto status = fs::status(path.value(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return command_failure(system_error("failed to check", path.value(), ec.value()));
    return Json(fs::exists(status));
}

CommandResult cmd_mkdir(FsCommand& c) {
    bool recursive = c.args.boolean("options.recursive", false);
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    const fs::path& p = path.value();
    if (!recursive) {
        // Without recursive, mkdir is called directly (the umask trims 0777). A missing parent is
        // reported: "a/b" under an empty folder gives os error 2.
        if (::mkdir(p.c_str(), 0777) != 0)
            return command_failure(system_error("failed to create directory", p, errno));
        return Json(nullptr);
    }
    std::error_code ec;
    // create_directories does not fail on a path that already exists. The follow-up is_directory
    // check turns an existing non-directory into EEXIST, while a second recursive mkdir of the
    // same folder still succeeds.
    fs::create_directories(p, ec);
    if (!ec && !fs::is_directory(p, ec))
        ec = std::make_error_code(std::errc::file_exists);
    if (ec)
        return command_failure(system_error("failed to create directory", p, ec.value()));
    return Json(nullptr);
}

CommandResult cmd_read_dir(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    std::error_code ec;
    fs::directory_iterator it(path.value(), ec);
    if (ec)
        return command_failure(system_error("failed to read directory", path.value(), ec.value()));
    Json entries = Json::array();
    // Advancing with increment(ec) keeps errors from throwing; the ec check after the loop reports
    // a failure that happens part way through the listing.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // symlink_status reports a link as a symlink rather than as its target, so a link to a
        // folder has isDirectory false and isSymlink true.
        auto type = it->symlink_status(ec).type();
        // Names go through valid_utf8, so a name with bytes that are not UTF-8 still makes valid
        // JSON text.
        entries.push_back({{"name", file_io::valid_utf8(it->path().filename().string())},
                           {"isDirectory", type == fs::file_type::directory},
                           {"isFile", type == fs::file_type::regular},
                           {"isSymlink", type == fs::file_type::symlink}});
    }
    if (ec)
        return command_failure(system_error("failed to read directory", path.value(), ec.value()));
    // Sorting by name makes the answer independent of the order the system lists entries, e.g.
    // books.json, content, cover.bin.
    std::sort(entries.begin(), entries.end(),
              [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
    return entries;
}

CommandResult cmd_read_file(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    auto bytes = file_io::read_all(path.value());
    if (!bytes)
        return failed(bytes);
    // The bytes are answered as a JSON array of byte numbers, e.g. [0, 1, 127, 128, 255].
    return Json(bytes.value());
}

CommandResult cmd_read_text_file(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    auto bytes = file_io::read_all(path.value());
    if (!bytes)
        return failed(bytes);
    const Bytes& b = bytes.value();
    return Json(
        file_io::valid_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
}

CommandResult cmd_read_text_file_lines(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    // The file is opened for reading only. The LineReader takes the descriptor into its own
    // OpenFile, which closes it when the reader goes.
    auto fd = file_io::open_file(path.value(), {.read = true});
    if (!fd)
        return failed(fd);
    // The id the table hands out is the rid the page passes to read_text_file_lines_next.
    return Json(c.table.add(std::make_shared<file_io::LineReader>(fd.value(), path.value())));
}

CommandResult cmd_read_text_file_lines_next(FsCommand& c) {
    auto reader = c.resource<file_io::LineReader>();
    if (!reader)
        return failed(reader);
    auto line = reader.value()->next_line();
    if (!line)
        return failed(line);
    // At the end the reader is removed from the table and [null, true] is answered. A further call
    // with the same rid fails as an unknown resource id.
    if (!line.value()) {
        c.table.close(static_cast<std::uint64_t>(c.args.integer("rid")));
        return Json::array({nullptr, true});
    }
    // Every other line is answered as [line, false].
    return Json::array({*line.value(), false});
}

// write_file and write_text_file once their data is read.
CommandResult write_data(FsCommand& c, std::string_view data) {
    // The option flags are read before path(), so a mistyped flag is refused by path()'s ok()
    // check before any path check. create defaults to true and append to false.
    bool append = c.args.boolean("options.append", false);
    bool create = c.args.boolean("options.create", true);
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    // Appending goes straight into the file; otherwise the whole file is replaced through a
    // temporary file, so a failed write keeps the old contents.
    return done(append ? file_io::append_file(path.value(), data, create)
                       : file_io::replace_file(path.value(), data, create));
}

CommandResult cmd_write_file(FsCommand& c) {
    // A bad `data` (missing, not an array, a number above 255) is only recorded here. write_data's
    // call to path() then refuses the call before the scope check.
    Bytes data = c.args.bytes("data");
    return write_data(c, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

CommandResult cmd_write_text_file(FsCommand& c) {
    std::string data = c.args.string("data");
    return write_data(c, data);
}

CommandResult cmd_remove(FsCommand& c) {
    bool recursive = c.args.boolean("options.recursive", false);
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    const fs::path& p = path.value();
    // lstat does not follow a final symlink, so a link is removed itself rather than its target. A
    // missing path fails here with os error 2.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return command_failure(system_error("failed to remove", p, errno));
    // Only a real directory with recursive set goes to remove_all. Anything else goes to
    // std::remove, which removes a file or link, or an empty directory; a non-empty directory
    // fails with os error 39.
    if (recursive && S_ISDIR(st.st_mode)) {
        std::error_code ec;
        fs::remove_all(p, ec);
        if (ec)
            return command_failure(system_error("failed to remove", p, ec.value()));
    } else if (std::remove(p.c_str()) != 0) {
        return command_failure(system_error("failed to remove", p, errno));
    }
    return Json(nullptr);
}

CommandResult cmd_rename(FsCommand& c) {
    // Both paths are checked before anything is moved, so either one lying outside the scope
    // refuses the whole call.
    auto from = c.path("oldPath", "options.oldPathBaseDir");
    if (!from)
        return failed(from);
    auto to = c.path("newPath", "options.newPathBaseDir");
    if (!to)
        return failed(to);
    // rename replaces an existing newPath. A failure is reported with the old path only.
    if (::rename(from.value().c_str(), to.value().c_str()) != 0)
        return command_failure(system_error("failed to rename", from.value(), errno));
    return Json(nullptr);
}

CommandResult cmd_copy_file(FsCommand& c) {
    auto from = c.path("fromPath", "options.fromPathBaseDir");
    if (!from)
        return failed(from);
    auto to = c.path("toPath", "options.toPathBaseDir");
    if (!to)
        return failed(to);
    return done(file_io::copy_file(from.value(), to.value()));
}

CommandResult cmd_stat(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    // Follows links, unlike cmd_lstat below.
    return file_io::stat_path(path.value(), true);
}

CommandResult cmd_lstat(FsCommand& c) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    return file_io::stat_path(path.value(), false);
}

// The optional length of truncate and ftruncate: 0 when absent, never negative.
std::int64_t length(FsCommand& c) {
    // A missing len means 0, so truncate without len empties the file. A negative value is
    // recorded as an argument error and refused by the ok() check that follows, before any
    // truncate runs.
    auto len = c.args.optional_integer("len").value_or(0);
    if (len < 0)
        c.args.fail("len", "must not be negative");
    return len;
}

CommandResult cmd_truncate(FsCommand& c) {
    // len is read first, so its error comes before any path check.
    auto len = length(c);
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    if (::truncate(path.value().c_str(), static_cast<off_t>(len)) != 0)
        return command_failure(system_error("failed to truncate", path.value(), errno));
    return Json(nullptr);
}

// The descriptor becomes an OpenFile in the shared table, and the answer is its rid, which read,
// write, seek, fstat and ftruncate then use.
CommandResult open_resource(FsCommand& c, const file_io::OpenOptions& options) {
    auto path = c.path("path", "options.baseDir");
    if (!path)
        return failed(path);
    auto fd = file_io::open_file(path.value(), options);
    if (!fd)
        return failed(fd);
    return Json(c.table.add(std::make_shared<file_io::OpenFile>(fd.value(), path.value())));
}

CommandResult cmd_create(FsCommand& c) {
    // Opens read-write, creating the file or emptying an existing one.
    return open_resource(c, {.read = true, .write = true, .truncate = true, .create = true});
}

CommandResult cmd_open(FsCommand& c) {
    auto read = c.args.optional_boolean("options.read");
    file_io::OpenOptions o;
    o.write = c.args.boolean("options.write", false);
    o.append = c.args.boolean("options.append", false);
    o.truncate = c.args.boolean("options.truncate", false);
    o.create = c.args.boolean("options.create", false);
    o.create_new = c.args.boolean("options.createNew", false);
    bool writes = o.write || o.append;
    // read defaults to true only when neither write nor append is asked. For example, {} opens
    // read-only (a later write fails with os error 9), and {"append": true} opens for appending
    // without reading.
    o.read = read.value_or(!writes);
    // These fail calls only record errors; path() inside open_resource refuses the call before
    // anything is opened.
    if (!o.read && !writes)
        c.args.fail("options", "must ask for `read`, `write` or `append`");
    if ((o.create || o.create_new) && !writes)
        c.args.fail(o.create ? "options.create" : "options.createNew", "needs `write` or `append`");
    // truncate is refused with append, and it needs write.
    if (o.truncate && (!o.write || o.append))
        c.args.fail("options.truncate", "needs `write` and no `append`");
    return open_resource(c, o);
}

CommandResult cmd_read(FsCommand& c) {
    auto len = c.args.integer("len");
    if (len < 0)
        c.args.fail("len", "must not be negative");
    auto file = c.resource<file_io::OpenFile>();
    if (!file)
        return failed(file);
    // The buffer is len capped at kMaxReadChunk. A single read may return fewer bytes: with 2
    // bytes left, len 10 answers 2 bytes, and at the end of the file it answers [].
    Bytes buffer(static_cast<std::size_t>(std::min(len, kMaxReadChunk)));
    ssize_t n;
    // A read interrupted by a signal is retried rather than reported.
    do
        n = ::read(file.value()->fd(), buffer.data(), buffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return command_failure(system_error("failed to read file", file.value()->path(), errno));
    // The buffer is cut to the bytes actually read, so a short read answers only those.
    buffer.resize(static_cast<std::size_t>(n));
    return Json(buffer);
}

CommandResult cmd_write(FsCommand& c) {
    Bytes data = c.args.bytes("data");
    auto file = c.resource<file_io::OpenFile>();
    if (!file)
        return failed(file);
    std::size_t written = 0;
    // write may take fewer bytes than given, so the loop goes on from where it stopped until all
    // are written, retrying on EINTR. The answer is the count, e.g. 5 for five bytes.
    while (written < data.size()) {
        ssize_t n = ::write(file.value()->fd(), data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return command_failure(
                system_error("failed to write file", file.value()->path(), errno));
        written += static_cast<std::size_t>(n);
    }
    return Json(written);
}

CommandResult cmd_seek(FsCommand& c) {
    auto offset = c.args.integer("offset");
    auto whence = c.args.integer("whence");
    // whence is checked before it indexes kWhence; 0, 1 and 2 map to SEEK_SET, SEEK_CUR and
    // SEEK_END.
    if (whence < 0 || whence > 2)
        c.args.fail("whence", "must be 0 (start), 1 (current) or 2 (end)");
    auto file = c.resource<file_io::OpenFile>();
    if (!file)
        return failed(file);
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The answer is the new position from the start of the file. For example, at 5, an offset of
    // -2 with whence 1 answers 3.
    off_t position = ::lseek(file.value()->fd(), static_cast<off_t>(offset), kWhence[whence]);
    if (position < 0)
        return command_failure(system_error("failed to seek in", file.value()->path(), errno));
    return Json(static_cast<std::int64_t>(position));
}

CommandResult cmd_fstat(FsCommand& c) {
    auto file = c.resource<file_io::OpenFile>();
    if (!file)
        return failed(file);
    return file_io::stat_fd(file.value()->fd(), file.value()->path());
}

CommandResult cmd_ftruncate(FsCommand& c) {
    auto len = length(c);
    auto file = c.resource<file_io::OpenFile>();
    if (!file)
        return failed(file);
    if (::ftruncate(file.value()->fd(), static_cast<off_t>(len)) != 0)
        return command_failure(system_error("failed to truncate", file.value()->path(), errno));
    return Json(nullptr);
}

using FsHandler = CommandResult (*)(FsCommand&);

const std::map<std::string_view, FsHandler>& fs_commands() {
    // The table is built on the first call and kept. Its keys view string literals, so they stay
    // valid. A command not listed here, such as watch, makes handle return false.
    static const std::map<std::string_view, FsHandler> commands = {
        {"copy_file", cmd_copy_file},
        {"create", cmd_create},
        {"exists", cmd_exists},
        {"fstat", cmd_fstat},
        {"ftruncate", cmd_ftruncate},
        {"lstat", cmd_lstat},
        {"mkdir", cmd_mkdir},
        {"open", cmd_open},
        {"read", cmd_read},
        {"read_dir", cmd_read_dir},
        {"read_file", cmd_read_file},
        {"read_text_file", cmd_read_text_file},
        {"read_text_file_lines", cmd_read_text_file_lines},
        {"read_text_file_lines_next", cmd_read_text_file_lines_next},
        {"remove", cmd_remove},
        {"rename", cmd_rename},
        {"seek", cmd_seek},
        {"stat", cmd_stat},
        {"truncate", cmd_truncate},
        {"write", cmd_write},
        {"write_file", cmd_write_file},
        {"write_text_file", cmd_write_text_file},
    };
    return commands;
}

class FsPlugin : public Plugin {
public:
    explicit FsPlugin(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}

    std::string name() const override { return "fs"; }

    // An unknown command returns false without any answer. For a known command exactly one answer
    // is sent, whether it succeeds or fails.
    bool handle(PluginCall& call) override {
        auto it = fs_commands().find(call.command);
        if (it == fs_commands().end())
            return false;
        // A fresh FsCommand per call means the cached scope lists never carry over from one call
        // to the next.
        FsCommand command(call, *table_);
        answer(*call.call.responder, it->second(command));
        return true;
    }

private:
    // This table is shared, so ids made here can also be closed with plugin:resources|close, as
    // HandleCommandsWorkOnOneOpenFile does.
    std::shared_ptr<ResourceTable> table_;
};

} // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
    return make_fs_plugin_with(shared_resource_table());
}

// Lets a caller supply its own table instead of the shared one.
std::unique_ptr<Plugin> make_fs_plugin_with(std::shared_ptr<ResourceTable> table) {
    return std::make_unique<FsPlugin>(std::move(table));
}

} // namespace tw
