/*
 * Tests the base-directory table and the file-system scope check, each test against a fresh home
 * folder. The BaseDirectories cases pin every variable number to its XDG default, to the
 * environment read at construction, to the user-dirs.dirs file, and to no application folders when
 * the identifier is unusable. PathScopeTest builds a small allow and deny list around the
 * application-data folder and Documents. Its tests drive check_path through base-folder joining,
 * refusal texts, file URLs, symbolic links, case-sensitive matching and paths picked in dialogs.
 */
#include "framework/path_scope.hpp"

#include <gtest/gtest.h>

#include "framework/test_home.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The identifier that the expectations append below the XDG folders for application numbers 13 to
// 17.
constexpr const char* kId = "com.example.app";

TEST(BaseDirectories, XdgDefaultsBelowHome) {
    TempHome t;
    const fs::path h = t.home();
    BaseDirectories dirs(kId);
    struct Case {
        int number;
        std::optional<fs::path> folder;
    };
    // Numbers 4 and 5 share ~/.local/share, and 14 and 15 share the application-data folder.
    // Number 22 has no folder because the environment sets no runtime directory. Numbers 11 and 19
    // depend on where the test executable lives, so they are checked separately below.
    const Case cases[] = {
        {1, h / "Music"},
        {2, h / ".cache"},
        {3, h / ".config"},
        {4, h / ".local/share"},
        {5, h / ".local/share"},
        {6, h / "Documents"},
        {7, h / "Downloads"},
        {8, h / "Pictures"},
        {9, h / "Public"},
        {10, h / "Videos"},
        {12, t.root() / "tmp"},
        {13, h / ".config" / kId},
        {14, h / ".local/share" / kId},
        {15, h / ".local/share" / kId},
        {16, h / ".cache" / kId},
        {17, h / ".local/share" / kId / "logs"},
        {18, h / "Desktop"},
        {20, h / ".local/share/fonts"},
        {21, h},
        {22, std::nullopt}, // no XDG_RUNTIME_DIR
        {23, h / "Templates"},
        {0, std::nullopt},
        {24, std::nullopt},
    };
    // The number is streamed into the failure message so that a mismatch names the variable.
    for (const Case& c : cases)
        EXPECT_EQ(dirs.resolve(c.number), c.folder) << c.number;
    // The executable's own folder.
    ASSERT_TRUE(dirs.resolve(19));
    // Number 19 must name a folder that exists, and 11 must resolve to the same folder.
    EXPECT_TRUE(fs::exists(*dirs.resolve(19)));
    EXPECT_EQ(dirs.resolve(11), dirs.resolve(19));

    // Only the exact upper-case name with its leading "$" matches; a prefix, lower case, no "$", a
    // trailing slash or an empty name give nothing.
    EXPECT_EQ(dirs.resolve_variable("$APPDATA"), dirs.resolve(14));
    EXPECT_EQ(dirs.resolve_variable("$APPLOG"), dirs.resolve(17));
    for (const char* not_a_variable : {"$APP", "$appdata", "APPDATA", "$APPDATA/", ""})
        EXPECT_FALSE(dirs.resolve_variable(not_a_variable)) << not_a_variable;
}

// The second object sees the changed XDG_DATA_HOME while the first keeps its old folder, so the
// environment is read once, in the constructor.
TEST(BaseDirectories, ReadsTheEnvironmentWhenMade) {
    TempHome t;
    t.set("XDG_DATA_HOME", (t.root() / "data").string());
    // A relative value is ignored, so number 13 falls back to the folder below home:
    // home/.config/<id>.
    t.set("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    t.set("XDG_RUNTIME_DIR", (t.root() / "run").string());
    BaseDirectories first(kId);
    EXPECT_EQ(first.resolve(14), t.root() / "data" / kId);
    EXPECT_EQ(first.resolve(13), t.home() / ".config" / kId);
    EXPECT_EQ(first.resolve(22), t.root() / "run");

    t.set("XDG_DATA_HOME", (t.root() / "data2").string());
    EXPECT_EQ(BaseDirectories(kId).resolve(14), t.root() / "data2" / kId);
    EXPECT_EQ(first.resolve(14), t.root() / "data" / kId);
}

// The file's comment line is skipped and leading spaces are accepted. $HOME is expanded only as a
// whole name, so "$HOMEVIDEOS" falls back to ~/Videos. A relative value also falls back, escaped
// quotes become plain quotes, and "$HOME/" resolves to home without the trailing slash.
TEST(BaseDirectories, UserDirsFileNamesTheUsersFolders) {
    TempHome t;
    TempHome::write(t.home() / ".config/user-dirs.dirs",
                    "# written by a desktop tool\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Schriften\"\n"
                    "  XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n"
                    "XDG_MUSIC_DIR=\"relative/music\"\n"
                    "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
                    "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                    "XDG_VIDEOS_DIR=\"$HOMEVIDEOS\"\n");
    BaseDirectories dirs(kId);
    EXPECT_EQ(dirs.resolve(6), t.home() / "Schriften");
    EXPECT_EQ(dirs.resolve(7), fs::path("/srv/downloads"));
    EXPECT_EQ(dirs.resolve(1), t.home() / "Music"); // an invalid value falls back
    EXPECT_EQ(dirs.resolve(8), t.home() / "My \"Pics\"");
    EXPECT_EQ(dirs.resolve(18), t.home());
    EXPECT_EQ(dirs.resolve(10), t.home() / "Videos");
}

// An empty id, ".." or an id with a slash removes folders 13 to 17, while user folders such as
// Documents (6) still resolve.
TEST(BaseDirectories, UnusableIdentifierGivesNoApplicationFolders) {
    TempHome t;
    for (const char* id : {"", "..", "a/b"}) {
        BaseDirectories dirs(id);
        for (int n = 13; n <= 17; ++n)
            EXPECT_FALSE(dirs.resolve(n)) << id << " " << n;
        EXPECT_TRUE(dirs.resolve(6)) << id;
    }
}

// A small scope: the application-data folder with a denied corner, and Documents itself.
struct PathScopeTest : ::testing::Test {
    TempHome t;
    fs::path data = t.home() / ".local/share" / kId;
    ScopeLists lists{{"$APPDATA/**", nlohmann::json{{"path", "$DOCUMENT"}}, 42,
                      nlohmann::json{{"url", "/**"}}, "$RUNTIME/**"},
                     {nlohmann::json{{"path", "$APPDATA/locked/**"}}}};

    // The data folder is created up front so that the link tests can make links inside it.
    PathScopeTest() { fs::create_directories(data); }
};

TEST_F(PathScopeTest, JoinsToTheBaseFolderAndReturnsTheJoinedPath) {
    PathScope scope{BaseDirectories(kId)};
    // The "./" step disappears from the answer, so the joined path is returned normalised, not as
    // spelled.
    auto r = scope.check_path("books/./b1.json", 14, lists);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), data / "books/b1.json");
    // An empty path with a base number checks the base folder itself.
    EXPECT_TRUE(scope.check_path("", 14, lists).ok()); // the folder itself
    EXPECT_TRUE(scope.check_path((t.home() / "Documents").string(), std::nullopt, lists).ok());
}

TEST_F(PathScopeTest, RefusalsNameThePathAsGiven) {
    PathScope scope{BaseDirectories(kId)};
    struct Case {
        std::string path;
        std::optional<int> base;
        std::string error;
    };
    // Each refusal quotes the caller's text, not the joined path. ".." that climbs out of the base
    // is refused even after a valid step. A relative path with no base is refused. An absolute
    // path replaces the base, as std::filesystem's operator/ does. Numbers 0 and 22 produce the
    // unknown-base text, and an embedded NUL is refused.
    const Case cases[] = {
        {"locked/key", 14, "forbidden path: locked/key"}, // deny wins over "$APPDATA/**"
        {"../escape.json", 14, "forbidden path: ../escape.json"},
        {"books/../../x", 14, "forbidden path: books/../../x"},
        {"relative/book.json", std::nullopt, "forbidden path: relative/book.json"},
        {"/etc/passwd", std::nullopt, "forbidden path: /etc/passwd"},
        {"/etc/passwd", 14, "forbidden path: /etc/passwd"}, // an absolute path replaces the base
        {(t.home() / "Documents/x").string(), std::nullopt,
         "forbidden path: " + (t.home() / "Documents/x").string()},
        {"x", 0, "unknown base directory: 0"},
        {"x", 22, "unknown base directory: 22"}, // no runtime folder here
        {std::string("a\0b", 3), 14, "forbidden path: " + std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        auto r = scope.check_path(c.path, c.base, lists);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error(), c.error);
    }
}

// The scheme is matched in any case, and the host may be empty or "localhost". "file:" followed by
// an absolute path also works, and %20 is decoded.
TEST_F(PathScopeTest, FileUrlsStandForLocalPathsOnly) {
    PathScope scope{BaseDirectories(kId)};
    const std::string d = data.string();
    auto ok = scope.check_path("file://" + d + "/my%20book.json", std::nullopt, lists);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok.value(), data / "my book.json");
    EXPECT_TRUE(scope.check_path("FILE://localhost" + d + "/a", std::nullopt, lists).ok());
    EXPECT_TRUE(scope.check_path("file:" + d + "/a", std::nullopt, lists).ok());
    // Another host, a query, a fragment, an encoded NUL, an empty path or a relative path all give
    // the URL error, not a forbidden-path error.
    for (const std::string& bad :
         {"file://otherhost" + d + "/a", "file://" + d + "/a?x=1", "file://" + d + "/a#top",
          "file://" + d + "/a%00b", std::string("file://"), std::string("file:relative")}) {
        auto r = scope.check_path(bad, std::nullopt, lists);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), "URL is not a valid path") << bad;
    }
    // A well-formed URL that hits a deny entry is reported with the URL text as given.
    EXPECT_EQ(scope.check_path("file://" + d + "/locked/k", std::nullopt, lists).error(),
              "forbidden path: file://" + d + "/locked/k");
}

TEST_F(PathScopeTest, LinksAreFollowedBeforeMatching) {
    PathScope scope{BaseDirectories(kId)};
    const fs::path outside = t.root() / "outside";
    fs::create_directories(outside);
    TempHome::write(outside / "secret.txt");
    fs::create_symlink(outside, data / "out-dir");
    fs::create_symlink(outside / "secret.txt", data / "out-file");
    fs::create_symlink(outside / "not-yet.txt", data / "dangling");
    fs::create_symlink(data / "loop", data / "loop");
    fs::create_directories(data / "real");
    fs::create_symlink(data / "real", data / "in-dir");

    // Links leading outside are refused even when the target or its deeper folders do not exist
    // yet ("dangling", "out-dir/new/deeper.txt"), and a self-referencing loop is refused too.
    for (const char* refused : {"out-dir", "out-dir/secret.txt", "out-dir/new.txt",
                                "out-dir/new/deeper.txt", "out-file", "dangling", "loop", "loop/x"})
        EXPECT_FALSE(scope.check_path(refused, 14, lists).ok()) << refused;
    // A link that stays inside is fine, and the answer keeps the link (so lstat/rename act on it).
    auto r = scope.check_path("in-dir/new.txt", 14, lists);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), data / "in-dir/new.txt");
}

// With ~/.local/share replaced by a link, check_path accepts the same path before and after the
// application folder exists. It also accepts the path spelled through the link target, while a
// sibling folder under that target stays refused.
TEST_F(PathScopeTest, AFolderReachedThroughALinkStillMatches) {
    // The data folder lives elsewhere and ~/.local/share is a link to it.
    const fs::path moved = t.root() / "disk2/share";
    fs::create_directories(moved);
    fs::remove_all(t.home() / ".local/share");
    fs::create_symlink(moved, t.home() / ".local/share");
    PathScope scope{BaseDirectories(kId)};
    EXPECT_TRUE(scope.check_path("new-book.json", 14, lists).ok()); // folder not there yet
    fs::create_directories(moved / kId);
    EXPECT_TRUE(scope.check_path("new-book.json", 14, lists).ok());
    EXPECT_TRUE(scope.check_path((moved / kId / "b.json").string(), std::nullopt, lists).ok());
    EXPECT_FALSE(scope.check_path((moved / "other/b.json").string(), std::nullopt, lists).ok());
}

// Matching is case-sensitive: each differently capitalised folder exists on disk and is still
// refused.
TEST_F(PathScopeTest, FoldersSpelledInOtherCapitalsAreOtherFolders) {
    // Both spellings exist side by side, as they can on a Linux file system.
    fs::create_directories(t.home() / "Documents");
    fs::create_directories(t.home() / "documents");
    fs::create_directories(t.home() / ".LOCAL/share" / kId);
    PathScope scope{BaseDirectories(kId)};
    for (const fs::path& refused :
         {t.home() / ".LOCAL/share" / kId / "books.json", t.home() / ".local/SHARE" / kId / "x",
          t.home() / ".local/share/COM.EXAMPLE.APP/x", t.home() / "documents",
          t.home() / "DOCUMENTS"})
        EXPECT_EQ(scope.check_path(refused.string(), std::nullopt, lists).error(),
                  "forbidden path: " + refused.string());
    EXPECT_TRUE(scope.check_path((data / "books.json").string(), std::nullopt, lists).ok());
    EXPECT_TRUE(scope.check_path((t.home() / "Documents").string(), std::nullopt, lists).ok());
}

// A picked path admits only that exact path; a sibling file in the same folder stays refused. A
// deny entry overrides a picked path.
TEST_F(PathScopeTest, PickedPathsPassButDenyStillWins) {
    PathScope scope{BaseDirectories(kId)};
    const fs::path picked = t.root() / "exports/book.epub";
    EXPECT_FALSE(scope.check_path(picked.string(), std::nullopt, lists).ok());
    scope.allow_picked_path(picked);
    EXPECT_TRUE(scope.check_path(picked.string(), std::nullopt, lists).ok());
    EXPECT_FALSE(
        scope.check_path((t.root() / "exports/other.epub").string(), std::nullopt, lists).ok());

    scope.allow_picked_path(data / "locked/key");
    EXPECT_FALSE(scope.check_path("locked/key", 14, lists).ok());
}

} // namespace
} // namespace tw
