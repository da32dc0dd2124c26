/*
 * Drives the fs plugin through PluginHarness, which sends "plugin:fs|<command>" calls with JSON or
 * byte payloads and returns an Answer telling whether the call was answered, resolved or not
 * found, along with its value. Most tests work in the app data folder, reached as base directory
 * kAppData, and check both the answer and what is then on disk. Some change process-wide state
 * (the umask, the file-size limit, the SIGXFSZ handler) or fork children, and restore or reap them
 * before the test ends. One test runs only as root and makes its calls as the user nobody. Another
 * calls file_io::replace_through_temporary directly to watch the temporary file's mode.
 */
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_io.hpp"
#include "plugin_test_support.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::names_in;
using testing::PluginHarness;
using testing::read;
using testing::TempHome;

// The base directory whose files lie under h.app_data(), as the paths compared below show.
constexpr int kAppData = 14;

// Options passed in are kept, with baseDir added: {"recursive": true} becomes {"recursive": true,
// "baseDir": kAppData}.
Json in_app_data(const std::string& path, Json options = Json::object()) {
    options["baseDir"] = kAppData;
    return {{"path", path}, {"options", options}};
}

// On failure the answer's value is printed, which is often the refusal text.
void expect_resolved(const Answer& a, const Json& value) {
    EXPECT_TRUE(a.answered);
    EXPECT_TRUE(a.resolved) << a.value.dump();
    EXPECT_EQ(a.value, value);
}

// The refusal text must match exactly.
void expect_rejected(const Answer& a, const std::string& text) {
    EXPECT_TRUE(a.answered);
    EXPECT_FALSE(a.resolved) << a.value.dump();
    EXPECT_EQ(a.value, Json(text));
}

TEST(FsPlugin, RoundTripsInsideTheAppDataFolder) {
    PluginHarness h;
    // One recursive call makes data, data/content and data/content/b1.
    expect_resolved(
        h.call("plugin:fs|mkdir", in_app_data("data/content/b1", {{"recursive", true}})), nullptr);
    expect_resolved(h.call("plugin:fs|exists", in_app_data("data/books.json")), false);

    Json write = in_app_data("data/books.json");
    // Non-ASCII text must come back unchanged from write_text_file and read_text_file.
    write["data"] = "{\n  \"books\": [\"Ärger\"]\n}";
    expect_resolved(h.call("plugin:fs|write_text_file", write), nullptr);
    expect_resolved(h.call("plugin:fs|exists", in_app_data("data/books.json")), true);
    expect_resolved(h.call("plugin:fs|read_text_file", in_app_data("data/books.json")),
                    write["data"]);

    Json bytes = in_app_data("data/cover.bin");
    // Includes 0, 128 and 255, so read_file must answer raw bytes rather than text.
    bytes["data"] = {0, 1, 127, 128, 255};
    expect_resolved(h.call("plugin:fs|write_file", bytes), nullptr);
    expect_resolved(h.call("plugin:fs|read_file", in_app_data("data/cover.bin")), bytes["data"]);

    // Appending adds byte 9 at the end, making 6 bytes; stat confirms the size below.
    Json more = in_app_data("data/cover.bin", {{"append", true}});
    more["data"] = {9};
    expect_resolved(h.call("plugin:fs|write_file", more), nullptr);
    expect_resolved(h.call("plugin:fs|read_file", in_app_data("data/cover.bin")),
                    Json({0, 1, 127, 128, 255, 9}));

    // The listing comes sorted by name. b1 is not listed because it lies inside content.
    Answer listing = h.call("plugin:fs|read_dir", in_app_data("data"));
    expect_resolved(
        listing,
        Json::array(
            {{{"name", "books.json"},
              {"isDirectory", false},
              {"isFile", true},
              {"isSymlink", false}},
             {{"name", "content"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
             {{"name", "cover.bin"},
              {"isDirectory", false},
              {"isFile", true},
              {"isSymlink", false}}}));

    Answer info = h.call("plugin:fs|stat", in_app_data("data/cover.bin"));
    ASSERT_TRUE(info.resolved) << info.value.dump();
    EXPECT_EQ(info.value["size"], 6);
    EXPECT_EQ(info.value["isFile"], true);
    // Only the type of mtime is checked, since its value depends on the clock.
    EXPECT_TRUE(info.value["mtime"].is_number());

    // The same file reached by its absolute path, without a base directory.
    Json absolute = {{"path", (h.app_data() / "data/books.json").string()}};
    expect_resolved(h.call("plugin:fs|read_text_file", absolute), write["data"]);

    expect_resolved(h.call("plugin:fs|remove", in_app_data("data/cover.bin")), nullptr);
    expect_resolved(h.call("plugin:fs|exists", in_app_data("data/cover.bin")), false);
}

TEST(FsPlugin, RefusesPathsOutsideTheScopeAndTouchesNothing) {
    PluginHarness h;
    // elsewhere is under the harness root but outside the scope; notes.txt is the file every
    // refused call must leave alone.
    const fs::path outside_dir = h.root() / "elsewhere";
    const fs::path outside = outside_dir / "notes.txt";
    TempHome::write(outside, "keep me");
    TempHome::write(h.app_data() / "inside.txt", "inside");
    const std::string o = outside.string();
    const std::string fresh = (outside_dir / "new.txt").string();
    const std::string in = (h.app_data() / "inside.txt").string();
    const std::string in_new = (h.app_data() / "moved.txt").string();

    struct Case {
        const char* command;
        Json args;
        std::string refused;
    };
    // Each case names the path the refusal must quote; an empty string means the path argument
    // exactly as sent.
    const Case cases[] = {
        {"read_text_file", {{"path", o}}, o},
        {"read_file", {{"path", o}}, o},
        {"exists", {{"path", o}}, o},
        {"stat", {{"path", o}}, o},
        {"read_dir", {{"path", outside_dir.string()}}, outside_dir.string()},
        {"write_text_file", {{"path", o}, {"data", "gone"}}, o},
        {"write_text_file", {{"path", fresh}, {"data", "new"}}, fresh},
        {"write_file", {{"path", fresh}, {"data", {1}}}, fresh},
        {"mkdir", {{"path", (outside_dir / "sub").string()}}, (outside_dir / "sub").string()},
        {"remove", {{"path", o}}, o},
        {"truncate", {{"path", o}}, o},
        {"create", {{"path", fresh}}, fresh},
        {"open", {{"path", o}, {"options", {{"write", true}, {"truncate", true}}}}, o},
        {"read_text_file_lines", {{"path", o}}, o},
        // Both paths of a move or copy are checked, whichever one lies outside.
        {"rename", {{"oldPath", o}, {"newPath", in_new}}, o},
        {"rename", {{"oldPath", in}, {"newPath", fresh}}, fresh},
        {"copy_file", {{"fromPath", o}, {"toPath", in_new}}, o},
        {"copy_file", {{"fromPath", in}, {"toPath", fresh}}, fresh},
        // A relative path may not climb out of its base directory.
        {"write_text_file", in_app_data("../../../../elsewhere/new.txt"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        Json args = c.args;
        // Only the climbing case lacks data; it gets "x" so that the path is what gets refused.
        if (std::string(c.command) == "write_text_file" && !args.contains("data"))
            args["data"] = "x";
        Answer a = h.call(std::string("plugin:fs|") + c.command, args);
        // For the relative case the refusal quotes "../../../../elsewhere/new.txt" as sent, not a
        // resolved path.
        std::string refused = c.refused.empty() ? args["path"].get<std::string>() : c.refused;
        expect_rejected(a, "forbidden path: " + refused);
    }
    // After every case nothing has changed: notes.txt is intact, no file or folder was made in
    // elsewhere or as moved.txt, and no resource id is left open by create, open or
    // read_text_file_lines.
    EXPECT_EQ(read(outside), "keep me");
    EXPECT_EQ(names_in(outside_dir), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(read(h.app_data() / "inside.txt"), "inside");
    EXPECT_FALSE(fs::exists(h.app_data() / "moved.txt"));
    EXPECT_EQ(h.resources().size(), 0u);
}

TEST(FsPlugin, RejectsMalformedCallsWithAClearText) {
    PluginHarness h;
    struct Case {
        const char* command;
        Payload args;
        std::string text;
    };
    const std::string p = (h.app_data() / "x.txt").string();
    // A Payload holds either JSON or raw bytes, so the case with Bytes{1, 2} can be sent as
    // arguments.
    const Case cases[] = {
        {"write_text_file", Json{{"path", p}, {"data", 5}},
         "invalid args for plugin:fs|write_text_file: `data` must be a string"},
        {"write_text_file", Json{{"path", p}},
         "invalid args for plugin:fs|write_text_file: `data` is missing"},
        // A Uint8Array passed through JSON.stringify arrives as an object of indices.
        {"write_file", Json{{"path", p}, {"data", {{"0", 1}}}},
         "invalid args for plugin:fs|write_file: `data` must be an array of byte numbers (0-255)"},
        {"write_file", Json{{"path", p}, {"data", {1, 256}}},
         "invalid args for plugin:fs|write_file: `data` must be an array of byte numbers (0-255)"},
        {"read_text_file", Json::object(),
         "invalid args for plugin:fs|read_text_file: `path` is missing"},
        {"read_text_file", Json{{"path", "x"}, {"options", {{"baseDir", "14"}}}},
         "invalid args for plugin:fs|read_text_file: `options.baseDir` must be an integer"},
        {"read_text_file", Json{{"path", "x"}, {"options", 14}},
         "invalid args for plugin:fs|read_text_file: `options` must be an object"},
        {"read_text_file", Json{{"path", "x"}, {"options", {{"baseDir", 99}}}},
         "unknown base directory: 99"},
        {"read_text_file", Json{{"path", "file://otherhost/etc/passwd"}},
         "URL is not a valid path"},
        {"read_text_file", Bytes{1, 2},
         "invalid args for plugin:fs|read_text_file: the arguments "
         "must be a JSON object, not bytes"},
        {"read_text_file", Json::array({p}),
         "invalid args for plugin:fs|read_text_file: the arguments must be a JSON object"},
        {"open", Json{{"path", p}, {"options", {{"create", true}}}},
         "invalid args for plugin:fs|open: `options.create` needs `write` or `append`"},
        {"open", Json{{"path", p}, {"options", {{"read", false}}}},
         "invalid args for plugin:fs|open: `options` must ask for `read`, `write` or `append`"},
        {"truncate", Json{{"path", p}, {"len", -1}},
         "invalid args for plugin:fs|truncate: `len` must not be negative"},
        {"seek", Json{{"rid", 1}, {"offset", 0}, {"whence", 3}},
         "invalid args for plugin:fs|seek: `whence` must be 0 (start), 1 (current) or 2 (end)"},
        {"read", Json{{"rid", 12345}, {"len", 4}}, "unknown resource id 12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expect_rejected(*h.call_payload(std::string("plugin:fs|") + c.command, c.args), c.text);
    }
    // None of these calls created the file, the open with create included.
    EXPECT_FALSE(fs::exists(h.app_data() / "x.txt"));
}

TEST(FsPlugin, ReportsTheSystemErrorWithThePath) {
    PluginHarness h;
    const fs::path missing = h.app_data() / "data" / "missing.json";
    // System errors read "<what> <path>: <message> (os error <n>)".
    expect_rejected(h.call("plugin:fs|read_text_file", in_app_data("data/missing.json")),
                    "failed to read file " + missing.string() +
                        ": No such file or directory (os error 2)");
    expect_rejected(h.call("plugin:fs|remove", in_app_data("data/missing.json")),
                    "failed to remove " + missing.string() +
                        ": No such file or directory (os error 2)");
    // Writing into a folder that does not exist creates nothing on the way.
    Json write = in_app_data("data/missing.json");
    write["data"] = "x";
    expect_rejected(h.call("plugin:fs|write_text_file", write),
                    "failed to write file " + missing.string() +
                        ": No such file or directory (os error 2)");
    // The failed write did not create the missing data folder.
    EXPECT_FALSE(fs::exists(h.app_data() / "data"));
}

TEST(FsPlugin, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    PluginHarness h;
    const fs::path book = h.app_data() / "book.json";
    TempHome::write(book, "old contents");
    // The mode is set to 0640 so the check after replacing shows the existing bits are kept.
    fs::permissions(book, fs::perms(0640));

    Json write = in_app_data("book.json");
    write["data"] = "new";
    expect_resolved(h.call("plugin:fs|write_text_file", write), nullptr);
    EXPECT_EQ(read(book), "new");
    EXPECT_EQ(fs::status(book).permissions(), fs::perms(0640));
    // Only book.json remains, so the replacement left no temporary file.
    EXPECT_EQ(names_in(h.app_data()), std::vector<std::string>{"book.json"});

    // create: false never makes a file.
    Json no_create = in_app_data("other.json", {{"create", false}});
    no_create["data"] = "x";
    // The exact text is not checked; only that the call is refused and the file was not made.
    Answer refused = h.call("plugin:fs|write_text_file", no_create);
    EXPECT_FALSE(refused.resolved);
    EXPECT_FALSE(fs::exists(h.app_data() / "other.json"));
}

TEST(FsPlugin, FailedWriteKeepsTheOldFile) {
    PluginHarness h;
    const fs::path book = h.app_data() / "book.json";
    TempHome::write(book, "the only copy");

    // Files may grow to 16 bytes only, so the write of the new version fails half-way.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going over the limit makes write fail with EFBIG instead of
    // ending the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved limit can be set back afterwards.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    Json write = in_app_data("book.json");
    // 4096 bytes of text and 100 bytes of data are both past the 16-byte limit.
    write["data"] = std::string(4096, 'x');
    Answer a = h.call("plugin:fs|write_text_file", write);
    Json bytes = in_app_data("book.json");
    bytes["data"] = Json(Bytes(100, 7));
    Answer b = h.call("plugin:fs|write_file", bytes);

    // The limit and the handler are restored before any check, so the rest of the run writes
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    // The failure is reported against the target's path, not the temporary file's.
    expect_rejected(a, "failed to write file " + book.string() + ": File too large (os error 27)");
    expect_rejected(b, "failed to write file " + book.string() + ": File too large (os error 27)");
    // Both failed writes kept the old contents and left no temporary file behind.
    EXPECT_EQ(read(book), "the only copy");
    EXPECT_EQ(names_in(h.app_data()), std::vector<std::string>{"book.json"});
}

// A safe write's rename would replace a file that its user may not open for writing: such a
// target is refused as that open is, before anything is written.
TEST(FsPlugin, RefusesToReplaceAFileTheUserMayNotWrite) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to write as the user nobody and hand it another user's file";
    PluginHarness h;
    const fs::path folder = h.documents();
    // Every folder from documents up to the root is set to 0755 so the user nobody can reach the
    // files.
    for (fs::path p = folder; p != h.root().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    // Hands a path to nobody:nogroup with the given mode.
    auto owned_by_nobody = [](const fs::path& p, mode_t mode) {
        ASSERT_EQ(::chown(p.c_str(), testing::kNobody, testing::kNogroup), 0);
        fs::permissions(p, fs::perms(mode));
    };
    // The folder belongs to nobody, so nobody could create a temporary file there and rename it
    // over any target. Each refusal must therefore come from the check on the target itself.
    owned_by_nobody(folder, 0755);
    // read_only is nobody's own file but 0444; roots belongs to root with 0644; writable is
    // nobody's with 0644 and is the only target nobody may write.
    const fs::path read_only = folder / "read-only.epub", roots = folder / "roots.json",
                   writable = folder / "writable.json";
    TempHome::write(read_only, "read-only");
    owned_by_nobody(read_only, 0444);
    TempHome::write(roots, "root's");
    fs::permissions(roots, fs::perms(0644));
    TempHome::write(writable, "writable");
    owned_by_nobody(writable, 0644);

    struct Case {
        const char* command;
        Json args;
        std::string refusal; // empty: written
    };
    // Builds the expected refusal: "<what> <path>: Permission denied (os error 13)".
    auto refused = [](const char* what, const fs::path& p) {
        return std::string(what) + " " + p.string() + ": Permission denied (os error 13)";
    };
    const Case cases[] = {
        {"write_text_file",
         {{"path", read_only}, {"data", "new"}},
         refused("failed to write file", read_only)},
        {"write_file",
         {{"path", read_only}, {"data", Bytes{1, 2}}},
         refused("failed to write file", read_only)},
        {"write_text_file",
         {{"path", roots}, {"data", "new"}},
         refused("failed to write file", roots)},
        {"write_file",
         {{"path", roots}, {"data", Bytes{1, 2}}},
         refused("failed to write file", roots)},
        {"copy_file",
         {{"fromPath", writable}, {"toPath", read_only}},
         refused("failed to copy file to", read_only)},
        {"copy_file",
         {{"fromPath", writable}, {"toPath", roots}},
         refused("failed to copy file to", roots)},
        {"write_text_file", {{"path", writable}, {"data", "new"}}, ""},
    };
    // The calls run as nobody, and their answers come back as dumped JSON text.
    const std::string answers = testing::as_nobody([&] {
        Json out = Json::array();
        for (const Case& c : cases) {
            Answer a = h.call(std::string("plugin:fs|") + c.command, c.args);
            out.push_back({{"resolved", a.resolved}, {"value", a.value}});
        }
        return out.dump();
    });
    // Parsing without exceptions yields a discarded value on bad text, so the is_array check fails
    // and shows the raw output.
    const Json answered = Json::parse(answers, nullptr, false);
    ASSERT_TRUE(answered.is_array()) << answers;
    ASSERT_EQ(answered.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].args.dump());
        if (cases[i].refusal.empty())
            EXPECT_EQ(answered[i], Json({{"resolved", true}, {"value", nullptr}}));
        else
            EXPECT_EQ(answered[i], Json({{"resolved", false}, {"value", cases[i].refusal}}));
    }
    // The refused files keep both their contents and their modes, only writable changed, and no
    // temporary file is left in the folder.
    EXPECT_EQ(read(read_only), "read-only");
    EXPECT_EQ(fs::status(read_only).permissions(), fs::perms(0444));
    EXPECT_EQ(read(roots), "root's");
    EXPECT_EQ(fs::status(roots).permissions(), fs::perms(0644));
    EXPECT_EQ(read(writable), "new");
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"read-only.epub", "roots.json", "writable.json"}));
}

TEST(FsPlugin, TheTemporaryFileNeverHasMoreRightsThanTheFileItBecomes) {
    PluginHarness h;
    // With umask 022 a new file is expected to get 0666 & ~022 = 0644. The previous umask is put
    // back at the end.
    const mode_t umask_now = ::umask(022);
    struct Case {
        const char* what;
        std::optional<mode_t> existing; // the target's bits; nothing: no target yet
        std::optional<mode_t> mode;     // the bits asked for (a copy's source)
        mode_t final_mode;
    };
    const Case cases[] = {
        {"private file", 0600, std::nullopt, 0600},
        {"group-readable file", 0640, std::nullopt, 0640},
        {"read-only file (root may replace it)", 0400, std::nullopt, 0400},
        {"new file", std::nullopt, std::nullopt, 0644},
        {"copy of a private file over a public one", 0644, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A target with no owner write bit, such as 0400, is refused unless running as root, so
        // that case runs only as root.
        if (c.existing && (*c.existing & 0200) == 0 && ::geteuid() != 0)
            continue;
        const fs::path target = h.app_data() / "target.json";
        // Removes the previous case's target, so the "new file" case really starts with none.
        fs::remove(target);
        if (c.existing) {
            TempHome::write(target, "old");
            fs::permissions(target, fs::perms(*c.existing));
        }
        // Starts with all bits set, so the check below fails if fill never ran.
        mode_t while_written = 07777;
        // fill records the temporary file's mode while writing to it, and returns 0 or errno as
        // replace_through_temporary expects.
        auto failed = file_io::replace_through_temporary(target, true, c.mode, [&](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            while_written = st.st_mode & 07777;
            return ::write(fd, "new", 3) == 3 ? 0 : errno;
        });
        EXPECT_FALSE(failed);
        // No bit outside the final mode may be set: for a final 0600, a temporary at 0644 leaves
        // 0044 and fails.
        EXPECT_EQ(while_written & ~c.final_mode, 0u) << std::oct << while_written;
        // In the copy case the requested 0600 wins over the existing file's 0644.
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(c.final_mode));
        EXPECT_EQ(read(target), "new");
    }
    ::umask(umask_now);
}

// A process that has ended: its id names no running process (until the system reuses it).
pid_t ended_process() {
    // The child exits at once.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // The parent reaps the child, so its id no longer names even a zombie.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(FsPlugin, ASuccessfulWriteRemovesTheTemporariesOfCrashedWriters) {
    PluginHarness h;
    TempHome::write(h.app_data() / "book.json", "old");
    const std::string dead = std::to_string(ended_process());
    // The sleeper waits in pause until it is killed, standing for a writer that is still running.
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        pause();
        _exit(0);
    }
    const std::vector<std::string> kept = {
        ".book.json.tmp-" + std::to_string(sleeper) + "-1",      // a writer still running
        ".book.json.tmp-" + std::to_string(::getpid()) + "-999", // this process's own
        ".other.json.tmp-" + dead + "-1",                        // another file's
        ".book.json.tmp-" + dead + "-x",                         // not a temporary's name
        ".book.json.tmp-" + dead,
    };
    // Temporaries of the ended process with numeric suffixes are the ones a successful write must
    // remove.
    const std::vector<std::string> stale = {".book.json.tmp-" + dead + "-1",
                                            ".book.json.tmp-" + dead + "-27"};
    for (const auto& name : kept)
        TempHome::write(h.app_data() / name, "left");
    for (const auto& name : stale)
        TempHome::write(h.app_data() / name, "half a bo");

    Json write = in_app_data("book.json");
    write["data"] = "new";
    expect_resolved(h.call("plugin:fs|write_text_file", write), nullptr);
    // The sleeper is killed only after the write, so it was alive during the cleanup; it is then
    // reaped.
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);

    // Sorted, since names_in's list is compared element by element.
    std::vector<std::string> expected = kept;
    expected.push_back("book.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(h.app_data()), expected);
    EXPECT_EQ(read(h.app_data() / "book.json"), "new");
}

TEST(FsPlugin, WritesThroughASymlinkAndKeepsTheLink) {
    PluginHarness h;
    TempHome::write(h.app_data() / "real.json", "old");
    fs::create_symlink(h.app_data() / "real.json", h.app_data() / "link.json");
    Json write = in_app_data("link.json");
    write["data"] = "new";
    expect_resolved(h.call("plugin:fs|write_text_file", write), nullptr);
    // The link is still a link, and the new contents went to its target.
    EXPECT_TRUE(fs::is_symlink(h.app_data() / "link.json"));
    EXPECT_EQ(read(h.app_data() / "real.json"), "new");
    Answer info = h.call("plugin:fs|lstat", in_app_data("link.json"));
    EXPECT_EQ(info.value["isSymlink"], true);
}

TEST(FsPlugin, CopiesAndRenamesInsideTheScope) {
    PluginHarness h;
    TempHome::write(h.app_data() / "a.json", "alpha");
    TempHome::write(h.app_data() / "b.json", "beta");
    // The mode is set to 0600 so the copy below shows that permission bits are carried over.
    fs::permissions(h.app_data() / "a.json", fs::perms(0600));

    // Relative paths, each with its own base directory option.
    expect_resolved(
        h.call("plugin:fs|copy_file",
               {{"fromPath", "a.json"},
                {"toPath", "a.json.backup"},
                {"options", {{"fromPathBaseDir", kAppData}, {"toPathBaseDir", kAppData}}}}),
        nullptr);
    EXPECT_EQ(read(h.app_data() / "a.json.backup"), "alpha");
    EXPECT_EQ(fs::status(h.app_data() / "a.json.backup").permissions(), fs::perms(0600));

    // Copying a file onto itself leaves it whole.
    expect_resolved(h.call("plugin:fs|copy_file", {{"fromPath", (h.app_data() / "b.json").string()},
                                                   {"toPath", (h.app_data() / "b.json").string()}}),
                    nullptr);
    EXPECT_EQ(read(h.app_data() / "b.json"), "beta");

    // rename replaces the existing b.json.
    expect_resolved(
        h.call("plugin:fs|rename",
               {{"oldPath", "a.json"},
                {"newPath", "b.json"},
                {"options", {{"oldPathBaseDir", kAppData}, {"newPathBaseDir", kAppData}}}}),
        nullptr);
    EXPECT_EQ(read(h.app_data() / "b.json"), "alpha");
    EXPECT_FALSE(fs::exists(h.app_data() / "a.json"));
    // a.json is gone; the backup and the renamed file are all that remain.
    EXPECT_EQ(names_in(h.app_data()), (std::vector<std::string>{"a.json.backup", "b.json"}));
}

TEST(FsPlugin, FoldersAreMadeAndRemovedAsAsked) {
    PluginHarness h;
    // Without recursive, a missing parent is an error.
    expect_rejected(h.call("plugin:fs|mkdir", in_app_data("a/b")),
                    "failed to create directory " + (h.app_data() / "a/b").string() +
                        ": No such file or directory (os error 2)");
    expect_resolved(h.call("plugin:fs|mkdir", in_app_data("a/b", {{"recursive", true}})), nullptr);
    // A second recursive mkdir of an existing folder succeeds.
    expect_resolved(h.call("plugin:fs|mkdir", in_app_data("a/b", {{"recursive", true}})), nullptr);
    TempHome::write(h.app_data() / "a/b/c.json");
    // A non-empty folder is not removed without recursive.
    expect_rejected(h.call("plugin:fs|remove", in_app_data("a")),
                    "failed to remove " + (h.app_data() / "a").string() +
                        ": Directory not empty (os error 39)");
    EXPECT_TRUE(fs::exists(h.app_data() / "a/b/c.json"));
    expect_resolved(h.call("plugin:fs|remove", in_app_data("a", {{"recursive", true}})), nullptr);
    EXPECT_FALSE(fs::exists(h.app_data() / "a"));
}

TEST(FsPlugin, HandleCommandsWorkOnOneOpenFile) {
    PluginHarness h;
    // create answers the rid the following calls use.
    Answer created = h.call("plugin:fs|create", in_app_data("blob.bin"));
    ASSERT_TRUE(created.resolved) << created.value.dump();
    Json rid = created.value;

    // Five bytes written leaves the position at 5.
    expect_resolved(h.call("plugin:fs|write", {{"rid", rid}, {"data", {1, 2, 3, 4, 5}}}), 5);
    expect_resolved(h.call("plugin:fs|seek", {{"rid", rid}, {"offset", 0}, {"whence", 0}}), 0);
    expect_resolved(h.call("plugin:fs|read", {{"rid", rid}, {"len", 3}}), Json({1, 2, 3}));
    // Only two bytes remain after the first read of 3, so asking for 10 answers 2.
    expect_resolved(h.call("plugin:fs|read", {{"rid", rid}, {"len", 10}}), Json({4, 5}));
    // At the end of the file a read answers an empty array.
    expect_resolved(h.call("plugin:fs|read", {{"rid", rid}, {"len", 10}}), Json::array());
    // From 5, an offset of -2 relative to the current position gives 3.
    expect_resolved(h.call("plugin:fs|seek", {{"rid", rid}, {"offset", -2}, {"whence", 1}}), 3);
    Answer info = h.call("plugin:fs|fstat", {{"rid", rid}});
    EXPECT_EQ(info.value["size"], 5);
    expect_resolved(h.call("plugin:fs|ftruncate", {{"rid", rid}, {"len", 2}}), nullptr);
    // After ftruncate to 2, seeking to the end gives 2.
    expect_resolved(h.call("plugin:fs|seek", {{"rid", rid}, {"offset", 0}, {"whence", 2}}), 2);

    // Closing goes through the resources plugin, which uses the same table.
    expect_resolved(h.call("plugin:resources|close", {{"rid", rid}}), nullptr);
    const std::string unknown = "unknown resource id " + rid.dump();
    // Once closed, the id is unknown to both plugins.
    expect_rejected(h.call("plugin:fs|read", {{"rid", rid}, {"len", 1}}), unknown);
    expect_rejected(h.call("plugin:resources|close", {{"rid", rid}}), unknown);
    EXPECT_EQ(read(h.app_data() / "blob.bin"), std::string("\x01\x02", 2));
    EXPECT_EQ(h.resources().size(), 0u);
}

TEST(FsPlugin, OpenFollowsItsOptions) {
    PluginHarness h;
    TempHome::write(h.app_data() / "log.txt", "one\n");
    const std::string log = (h.app_data() / "log.txt").string();

    // With no options, open is read-only, so writing fails with a bad descriptor.
    Answer reader = h.call("plugin:fs|open", in_app_data("log.txt"));
    ASSERT_TRUE(reader.resolved);
    expect_rejected(h.call("plugin:fs|write", {{"rid", reader.value}, {"data", {1}}}),
                    "failed to write file " + log + ": Bad file descriptor (os error 9)");

    // append alone opens for writing at the end, giving "one\ntwo".
    Answer appender = h.call("plugin:fs|open", in_app_data("log.txt", {{"append", true}}));
    ASSERT_TRUE(appender.resolved);
    h.call("plugin:fs|write", {{"rid", appender.value}, {"data", {'t', 'w', 'o'}}});
    EXPECT_EQ(read(h.app_data() / "log.txt"), "one\ntwo");

    // createNew refuses an existing file.
    expect_rejected(
        h.call("plugin:fs|open", in_app_data("log.txt", {{"write", true}, {"createNew", true}})),
        "failed to open file " + log + ": File exists (os error 17)");
    // Without create, a missing file is an error and is not made.
    expect_rejected(h.call("plugin:fs|open", in_app_data("none.txt", {{"write", true}})),
                    "failed to open file " + (h.app_data() / "none.txt").string() +
                        ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(h.app_data() / "none.txt"));
}

TEST(FsPlugin, ReadsATextFileLineByLine) {
    PluginHarness h;
    // Contains a CRLF ending, an LF ending, an empty line, and a last line with no newline that
    // ends in a byte that is not UTF-8.
    TempHome::write(h.app_data() / "notes.md", "first\r\nsecond\n\nlast \xff");
    Answer opened = h.call("plugin:fs|read_text_file_lines", in_app_data("notes.md"));
    ASSERT_TRUE(opened.resolved);
    Json rid = {{"rid", opened.value}};
    // The \r is dropped, the empty line is kept, and the bad byte becomes U+FFFD.
    for (const char* line : {"first", "second", "", "last \xEF\xBF\xBD"})
        expect_resolved(h.call("plugin:fs|read_text_file_lines_next", rid),
                        Json::array({line, false}));
    // After the last line the answer is [null, true].
    expect_resolved(h.call("plugin:fs|read_text_file_lines_next", rid),
                    Json::array({nullptr, true}));
    // The reader closes itself at the end.
    EXPECT_FALSE(h.call("plugin:fs|read_text_file_lines_next", rid).resolved);
    // The reader closed itself, so no resource is left open.
    EXPECT_EQ(h.resources().size(), 0u);
}

TEST(FsPlugin, TextReadsReplaceBytesThatAreNotUtf8) {
    PluginHarness h;
    // The lone \xc3 becomes one U+FFFD, and each of the three bytes \xed\xa0\x80 becomes one of
    // its own. The two-byte and four-byte sequences pass unchanged.
    TempHome::write(h.app_data() / "mixed.txt", "ok \xc3\xa9 \xc3 \xed\xa0\x80 \xf0\x9f\x93\x96");
    expect_resolved(
        h.call("plugin:fs|read_text_file", in_app_data("mixed.txt")),
        "ok \xc3\xa9 \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xf0\x9f\x93\x96");
}

TEST(FsPlugin, TruncateShortensAFile) {
    PluginHarness h;
    TempHome::write(h.app_data() / "t.txt", "abcdef");
    // len 2 keeps "ab".
    expect_resolved(h.call("plugin:fs|truncate",
                           {{"path", "t.txt"}, {"len", 2}, {"options", {{"baseDir", kAppData}}}}),
                    nullptr);
    EXPECT_EQ(read(h.app_data() / "t.txt"), "ab");
    // Without len the file is cut to 0 bytes.
    expect_resolved(h.call("plugin:fs|truncate", in_app_data("t.txt")), nullptr);
    EXPECT_EQ(read(h.app_data() / "t.txt"), "");
}

TEST(FsPlugin, WatchingIsNotBuilt) {
    PluginHarness h;
    for (const char* cmd : {"watch", "unwatch"})
        EXPECT_TRUE(h.call(std::string("plugin:fs|") + cmd, in_app_data("x")).not_found) << cmd;
}

} // namespace
} // namespace tw
