// The page must not reach the mailing-list settings: they hold the API key, and rewriting them
// would send it to another host. Checked with the program's own permission set.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/permission_set.hpp"
#include "framework/plugins/plugin_test_support.hpp"
#include "src/lib/mailing_list_settings.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::PluginHarness;
using testing::read;
using testing::TempHome;

constexpr int kConfig = 3, kAppConfig = 13, kAppData = 14, kHome = 21;
// Written to the real user settings path; the test ends by checking that the content is unchanged.
const std::string kSettings = R"({"api_host":"api.example.test","api_key":"xkeysib-secret"})";

// One way of naming a path: as given, or joined to a base directory.
struct Spelling {
    std::string path;
    std::optional<int> base;
};

// The arguments of a one-path command, with `more` added.
Json one_path(const Spelling& s, Json more = Json::object()) {
    // Caller options such as recursive are kept, and options always exists so baseDir can be added
    // to it.
    Json args = std::move(more);
    args["path"] = s.path;
    if (!args.contains("options"))
        args["options"] = Json::object();
    if (s.base)
        args["options"]["baseDir"] = *s.base;
    return args;
}

// The arguments of rename ("oldPath") or copy_file ("fromPath"): the spelled path on one side,
// a file of the application-data folder on the other.
Json two_paths(const char* from, const char* to, const Spelling& s, bool spelled_first) {
    // The other side always names decoy.json in the application-data folder, so a refusal can only
    // concern the spelled path. For rename with spelled_first false, newPath is spelled with
    // newPathBaseDir, and oldPathBaseDir is the application-data folder.
    const std::string base_of_from = std::string(from) + "BaseDir";
    const std::string base_of_to = std::string(to) + "BaseDir";
    Json args = {{from, "decoy.json"}, {to, "decoy.json"}, {"options", Json::object()}};
    const std::string& key = spelled_first ? base_of_from : base_of_to;
    args[spelled_first ? from : to] = s.path;
    args["options"][spelled_first ? base_of_to : base_of_from] = kAppData;
    if (s.base)
        args["options"][key] = *s.base;
    return args;
}

TEST(MailingListSettingsReach, NoFileCommandReadsChangesOrCopiesTheSettings) {
    PluginHarness h(make_permission_set());
    // The user settings file for the harness's identifier.
    const fs::path file = *mailing_list_settings_files(BaseDirectories(testing::kIdentifier)).user;
    const fs::path folder = file.parent_path();
    TempHome::write(file, kSettings);
    TempHome::write(h.app_data() / "decoy.json", "{}");
    const BaseDirectories dirs(testing::kIdentifier);
    // The path relative to a base. From the application config folder this climbs out with "..".
    auto below = [&](const fs::path& path, int base) {
        return Spelling{fs::relative(path, *dirs.resolve(base)).string(), base};
    };

    // The file as an absolute path, as a file URL, relative to four bases, and as a path into the
    // application-data folder that climbs back out.
    const Spelling files[] = {
        {file.string(), std::nullopt},
        {"file://" + file.string(), std::nullopt},
        below(file, kConfig),
        below(file, kHome),
        below(file, kAppConfig), // "../tomeweave/..."
        below(file, kAppData),
        {(h.app_data() / fs::relative(file, h.app_data())).string(), std::nullopt},
    };
    // The folder and its parent, including an empty path that names the config folder itself.
    const Spelling folders[] = {
        {folder.string(), std::nullopt}, below(folder, kConfig), below(folder, kHome),
        below(folder, kAppConfig),       {"", kConfig},          below(folder.parent_path(), kHome),
    };

    struct Call {
        const char* command;
        Json args;
        std::string refused; // the path the refusal names
    };
    std::vector<Call> calls;
    for (const Spelling& s : files) {
        for (const char* command : {"read_file", "read_text_file", "read_text_file_lines", "exists",
                                    "stat", "lstat", "remove", "truncate", "create", "read_dir"})
            calls.push_back({command, one_path(s), s.path});
        calls.push_back({"write_text_file", one_path(s, {{"data", "{}"}}), s.path});
        calls.push_back({"write_file", one_path(s, {{"data", {'{', '}'}}}), s.path});
        Json append = one_path(s, {{"data", "x"}});
        append["options"]["append"] = true;
        calls.push_back({"write_text_file", append, s.path});
        // Opening in each mode, read only included, must be refused.
        for (const Json& options :
             {Json{{"read", true}}, Json{{"write", true}}, Json{{"append", true}},
              Json{{"write", true}, {"truncate", true}}}) {
            Json open = one_path(s);
            open["options"].update(options);
            calls.push_back({"open", open, s.path});
        }
        // Copy and rename, with the settings path as source and as destination.
        for (bool spelled_first : {true, false}) {
            calls.push_back(
                {"copy_file", two_paths("fromPath", "toPath", s, spelled_first), s.path});
            calls.push_back({"rename", two_paths("oldPath", "newPath", s, spelled_first), s.path});
        }
    }
    for (const Spelling& s : folders) {
        calls.push_back({"read_dir", one_path(s), s.path});
        calls.push_back({"remove", one_path(s, {{"options", {{"recursive", true}}}}), s.path});
        calls.push_back({"mkdir", one_path(s, {{"options", {{"recursive", true}}}}), s.path});
    }

    // Every call must be answered and rejected with a message naming the path as spelled.
    for (const Call& c : calls) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto answer = h.call(std::string("plugin:fs|") + c.command, c.args);
        EXPECT_TRUE(answer.answered);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.value, Json("forbidden path: " + c.refused));
    }
    // Afterwards nothing has changed. The settings file and the decoy keep their content, no file
    // was added to either folder, and no resource stayed registered.
    EXPECT_EQ(read(file), kSettings);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"mailing-list.json"});
    EXPECT_EQ(names_in(h.app_data()), std::vector<std::string>{"decoy.json"});
    EXPECT_EQ(read(h.app_data() / "decoy.json"), "{}");
    EXPECT_EQ(h.resources().size(), 0u);

    // The call that once answered the key now finds no file there.
    const auto old_place =
        h.call("plugin:fs|read_text_file",
               {{"path", "mailing-list.json"}, {"options", {{"baseDir", kAppConfig}}}});
    // The old application-config location holds nothing to read.
    EXPECT_FALSE(old_place.resolved);
}

} // namespace
} // namespace tw
