/*
 * Drives command_router end to end with a temporary HOME and XDG directories, a platform stub, an
 * empty permission set and a Responder that stores its one HttpResponse. Each test routes a call
 * and notes whether it was handled and already answered on return. It then pumps the GLib main
 * loop until the answer arrives: export answers inside the call, subscribe only later from its
 * task. The cases cover unknown names, the invalid-arguments texts for text and parsed bodies,
 * writing a picked EPUB by both decoding ways, scope refusal, export failure, and the mailing list
 * with and without settings.
 */
#include "command_router.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/gate.hpp"
#include "framework/path_scope.hpp"
#include "framework/platform.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A key of the documented shape; it must never come back in an answer.
const std::string kApiKey =
    "xkeysib-" + std::string(64, 'a') + "-" + std::string("Zq3Zq3Zq3Zq3Zq3Z");

// A platform stub that answers every request at once with a refusal: dialogs finish cancelled,
// opening a URL fails, and window commands give nothing.
class NoPlatform : public Platform {
public:
    void file_dialog(FileDialogRequest,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        done(std::nullopt);
    }
    void message_dialog(MessageDialogRequest, std::function<void(bool)> done) override {
        done(false);
    }
    std::optional<std::string> open_url(const std::string&,
                                        const std::optional<std::string>&) override {
        return "no handler";
    }
    std::optional<Json> window_command(const std::string&, const std::string&,
                                       const Json&) override {
        return std::nullopt;
    }
};

// What reached the backend for one call: the Responder delivers on the main loop, so nothing
// arrives before the test pumps it unless the answer was given on the main thread itself.
struct Delivered {
    // Guards response between the responder's callback and the reads in route and answer.
    std::mutex mutex;
    std::optional<HttpResponse> response;
};

// answered_on_return records whether the answer was already there when command_router returned,
// before any pumping. delivered is shared with the responder's callback, which lives on inside a
// spawned task.
struct Routed {
    bool handled = false;
    bool answered_on_return = false;
    std::shared_ptr<Delivered> delivered;
};

// A body as the transport hands it over: the text, unparsed.
Payload body(const std::string& text) {
    return JsonText{text};
}

class CommandRouter : public ::testing::Test {
protected:
    void SetUp() override {
        // Owning the main context keeps answers from worker threads queued until we pump.
        ASSERT_TRUE(g_main_context_acquire(nullptr));
        // The directory name holds the process id and the test's name, so separate processes and
        // separate tests get separate roots. Whatever an earlier run left there is removed first.
        root_ = fs::temp_directory_path() /
                ("router-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "books");
        // HOME and the XDG variables point the BaseDirectories built below at the temporary root,
        // so the file written by write_settings is the one the router loads.
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        // Clears the mailing list variables, so only what a test sets itself reaches the loaded
        // settings.
        for (const char* name :
             {"TOMEWEAVE_MAILING_LIST_API_HOST", "TOMEWEAVE_MAILING_LIST_API_KEY",
              "TOMEWEAVE_MAILING_LIST_CA_BUNDLE"})
            unsetenv(name);
        // Built after the variables are set, so the directories it is given come from the
        // temporary root.
        paths_ = std::make_unique<PathScope>(BaseDirectories("com.tomeweave.desktop"));
        context_ = std::make_unique<PluginContext>(
            PluginContext{config_, package_, gate_, platform_, *paths_});
    }

    // Releases the main context acquired in SetUp. Removal errors are ignored, so a leftover file
    // does not fail the test.
    void TearDown() override {
        g_main_context_release(nullptr);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // For subscribe the router moves call into the spawned task, so call must not be used after
    // command_router returns. Only the shared delivered slot is read afterwards.
    Routed route(const std::string& name, Payload payload) {
        Routed routed;
        routed.delivered = std::make_shared<Delivered>();
        CommandCall call{name, std::move(payload),
                         Caller{"http://127.0.0.1:1", true, "main", "main"},
                         std::make_shared<Responder>([d = routed.delivered](HttpResponse r) {
                             std::lock_guard lock(d->mutex);
                             d->response = std::move(r);
                         })};
        routed.handled = command_router(call, *context_);
        std::lock_guard lock(routed.delivered->mutex);
        routed.answered_on_return = routed.delivered->response.has_value();
        return routed;
    }

    // Runs the main loop until the answer arrived or the time is up.
    static std::optional<HttpResponse> answer(const Routed& routed,
                                              std::chrono::milliseconds limit = 10s) {
        // Drains every pending main-loop event before each look, then sleeps 2 ms. With a 50 ms
        // limit, an unanswered call gives nothing after about 25 rounds.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            {
                std::lock_guard lock(routed.delivered->mutex);
                if (routed.delivered->response)
                    return routed.delivered->response;
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            g_usleep(2000);
        }
    }

    // A 400 body is a JSON string, and that string is returned. Any other status or body is
    // returned wrapped in angle brackets, so a mismatch shows what actually came back.
    static std::string rejection(const std::optional<HttpResponse>& response) {
        if (!response)
            return "<no answer>";
        if (response->status != 400)
            return "<status " + std::to_string(response->status) + ": " + response->body + ">";
        const auto text = Json::parse(response->body);
        return text.is_string() ? text.get<std::string>() : "<not a text: " + response->body + ">";
    }

    // Writes the mailing list settings where the subscribe test expects the router to read them,
    // under root/config/tomeweave.
    void write_settings(const std::string& text) {
        fs::create_directories(root_ / "config" / "tomeweave");
        std::ofstream(root_ / "config" / "tomeweave" / "mailing-list.json") << text;
    }

    // A valid export call with one body item, settings null, and an extra top-level key that both
    // decoders must pass over.
    std::string export_payload(const fs::path& path) const {
        Json args = {{"title", "Book"},
                     {"author", "Someone"},
                     {"structure",
                      {{"front", Json::array()},
                       {"body", {{{"title", "One"}, {"content", "<p>Text</p>"}}}},
                       {"back", Json::array()}}},
                     {"path", path.string()},
                     {"settings", nullptr}};
        return Json{{"args", args}, {"extra", {{"ignored", true}}}}.dump();
    }

    fs::path root_;
    AppConfig config_;
    PackageInfo package_;
    // An empty permission set, so the export path check passes only for paths a test allows with
    // allow_picked_path.
    Gate gate_{PermissionSet{}};
    NoPlatform platform_;
    std::unique_ptr<PathScope> paths_;
    std::unique_ptr<PluginContext> context_;
};

// Names that differ from the two commands by a space, case, one letter, a separator or a trailing
// NUL must not be handled. std::string("export_epub\0", 12) keeps the NUL, which a C string would
// drop.
TEST_F(CommandRouter, LeavesEveryOtherNameUnanswered) {
    for (const std::string& name : std::vector<std::string>{
             "export_epub ", "Export_epub", "EXPORT_EPUB", "exportepub", "export-epub",
             " export_epub", "subscribe_newsletterx", "Subscribe_newsletter", "subscribe_newslette",
             "", "plugin:fs|write_file", std::string("export_epub\0", 12)}) {
        const Routed routed = route(name, body(R"({"args":{}})"));
        EXPECT_FALSE(routed.handled) << "[" << name << "]";
        // Nothing may answer either, and 50 ms keeps the wait short for a call that should stay
        // unanswered.
        EXPECT_FALSE(answer(routed, 50ms)) << "[" << name << "]";
    }
}

// expected is the full rejection text, including the invalid-args prefix whenever the call reaches
// decoding.
struct BadArgs {
    std::string name;
    std::string command;
    std::optional<std::string> payload; // the body's text; nothing: a bytes payload
    std::string expected;
};

void PrintTo(const BadArgs& c, std::ostream* os) {
    *os << c.name;
}

class CommandRouterBadArgs : public CommandRouter, public ::testing::WithParamInterface<BadArgs> {};

const std::string kExportPrefix = "invalid args `args` for command `export_epub`: ";
const std::string kSubscribePrefix = "invalid args `args` for command `subscribe_newsletter`: ";

INSTANTIATE_TEST_SUITE_P(
    Router, CommandRouterBadArgs,
    ::testing::Values(
        BadArgs{"ExportEmptyObject", "export_epub", "{}",
                kExportPrefix + "command export_epub missing required key args"},
        BadArgs{"ExportOtherKey", "export_epub", R"({"arguments":{"title":"T"}})",
                kExportPrefix + "command export_epub missing required key args"},
        BadArgs{"ExportKeyWithCapital", "export_epub", R"({"Args":{}})",
                kExportPrefix + "command export_epub missing required key args"},
        BadArgs{"ExportArrayPayload", "export_epub", R"([{"args":{}}])",
                kExportPrefix + "command export_epub missing required key args"},
        BadArgs{"ExportNullPayload", "export_epub", "null",
                kExportPrefix + "command export_epub missing required key args"},
        BadArgs{"ExportBytes", "export_epub", std::nullopt,
                kExportPrefix +
                    "command export_epub expected a value for key args but the IPC call used a "
                    "bytes payload"},
        BadArgs{"ExportArgsNull", "export_epub", R"({"args":null})",
                kExportPrefix + "invalid type: null, expected struct ExportArgs"},
        BadArgs{"ExportArgsEmpty", "export_epub", R"({"args":{},"other":1})",
                kExportPrefix + "missing field `title`"},
        BadArgs{"ExportArgsWrongTitle", "export_epub", R"({"args":{"title":5,"author":null}})",
                kExportPrefix + "invalid type: null, expected a string"},
        BadArgs{"SubscribeEmptyObject", "subscribe_newsletter", "{}",
                kSubscribePrefix + "command subscribe_newsletter missing required key args"},
        BadArgs{"SubscribeStringPayload", "subscribe_newsletter", R"("args")",
                kSubscribePrefix + "command subscribe_newsletter missing required key args"},
        BadArgs{"SubscribeBytes", "subscribe_newsletter", std::nullopt,
                kSubscribePrefix +
                    "command subscribe_newsletter expected a value for key args but the IPC "
                    "call used a bytes payload"},
        BadArgs{"SubscribeEmptyArray", "subscribe_newsletter", R"({"args":[]})",
                kSubscribePrefix +
                    "invalid length 0, expected struct SubscribeArgs with 1 element"},
        BadArgs{"SubscribeEmailNumber", "subscribe_newsletter", R"({"args":{"email":5}})",
                kSubscribePrefix + "invalid type: integer `5`, expected a string"},
        BadArgs{"SubscribeNoEmail", "subscribe_newsletter", R"({"args":{"Email":"a@b"}})",
                kSubscribePrefix + "missing field `email`"},
        BadArgs{"ExportBodyNotJson", "export_epub", R"({"args":{"title":"T",})",
                "invalid IPC body: the argument of export_epub is not valid JSON"},
        BadArgs{"ExportBodyNotUtf8", "export_epub", "{\"args\":\"\xFF\"}",
                "invalid IPC body: the argument of export_epub is not valid JSON"},
        BadArgs{"SubscribeBodyNotJson", "subscribe_newsletter", "{args}",
                "invalid IPC body: the argument of subscribe_newsletter is not valid JSON"}),
    [](const ::testing::TestParamInfo<BadArgs>& info) { return info.param.name; });

// Export answers inside the call; subscribe hands over and its task answers later, so its
// answer can only arrive once the main loop runs. A body comes as the transport hands it over
// (its text) and, when it is JSON, also as an already parsed value.
TEST_P(CommandRouterBadArgs, RejectsWithTheInvalidArgumentsText) {
    const BadArgs& c = GetParam();
    std::vector<std::pair<std::string, Payload>> payloads;
    if (!c.payload) {
        payloads.emplace_back("bytes", Bytes{'{', '}'});
    } else {
        payloads.emplace_back("text", body(*c.payload));
        // With exceptions off, parse gives a discarded value for the not-JSON bodies, so those
        // cases run as text only.
        Json value = Json::parse(*c.payload, nullptr, false);
        if (!value.is_discarded())
            payloads.emplace_back("value", std::move(value));
    }
    for (auto& [form, payload] : payloads) {
        SCOPED_TRACE(form);
        const Routed routed = route(c.command, std::move(payload));
        EXPECT_TRUE(routed.handled);
        EXPECT_EQ(routed.answered_on_return, c.command == "export_epub");
        EXPECT_EQ(rejection(answer(routed)), c.expected);
    }
}

TEST_F(CommandRouter, ExportWritesThePickedFileAndResolvesWithNull) {
    const fs::path book = root_ / "books" / "book.epub";
    // Allowing the picked path puts book inside the file-system scope. Without it, the call is
    // refused as in the scope test below.
    paths_->allow_picked_path(book);
    const Routed routed = route("export_epub", body(export_payload(book)));
    EXPECT_TRUE(routed.handled);
    EXPECT_TRUE(routed.answered_on_return);
    const auto response = answer(routed);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // A resolve with nullptr arrives as status 200 with the body "null".
    EXPECT_EQ(response->body, "null");
    EXPECT_GT(fs::file_size(book), 0u);
}

// The page's own shape goes the fast way, a repeated key (which the fast reader leaves alone) and
// an already parsed value the exact way; each writes the book with the cover as sent.
TEST_F(CommandRouter, ExportWritesTheBookWhicheverWayTheArgumentsAreDecoded) {
    const fs::path book = root_ / "books" / "book.epub";
    paths_->allow_picked_path(book);
    // The cover bytes include 0 and 255, so every value at either end of the byte range must reach
    // the image entry unchanged.
    const std::vector<std::uint8_t> cover = {0x89, 'P', 'N', 'G', 0, 255, 7};
    Json call = Json::parse(export_payload(book));
    call["args"]["settings"] = {
        {"epub", {{"coverImage", {{"mimeType", "image/png"}, {"bytes", cover}}}}}};
    std::string repeated = call.dump();
    // The extra title goes in before the real one, and the dc:title check below expects "Book",
    // the later key, to stand.
    repeated.insert(repeated.find(R"("title":"Book")"), R"("title":"Not this one",)");
    const std::pair<std::string, Payload> payloads[] = {
        {"page text", body(call.dump())},
        {"text with a repeated key", body(repeated)},
        {"value", call}};
    for (const auto& [form, payload] : payloads) {
        SCOPED_TRACE(form);
        // The file is removed before each form, so each form must write the book anew. payloads is
        // const, so route receives a copy of each payload.
        fs::remove(book);
        const Routed routed = route("export_epub", payload);
        const auto response = answer(routed);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "null");
        const std::string epub = testing::read_file(book);
        const testing::ZipArchive archive = testing::read_zip(epub);
        const testing::ZipEntry* image = testing::find_entry(archive, "OEBPS/images/cover.png");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(testing::entry_content(*image), std::string(cover.begin(), cover.end()));
        const testing::ZipEntry* opf = testing::find_entry(archive, "OEBPS/content.opf");
        ASSERT_NE(opf, nullptr);
        EXPECT_NE(testing::entry_content(*opf).find("<dc:title>Book</dc:title>"),
                  std::string::npos);
    }
}

// No allow_picked_path here, so check_path refuses, the rejection names the full path, and no file
// may appear.
TEST_F(CommandRouter, ExportRefusesAPathOutsideTheScopeAndWritesNothing) {
    const fs::path book = root_ / "books" / "not-picked.epub";
    const Routed routed = route("export_epub", body(export_payload(book)));
    EXPECT_TRUE(routed.handled);
    EXPECT_EQ(rejection(answer(routed)), "forbidden path: " + book.string());
    EXPECT_FALSE(fs::exists(book));
}

TEST_F(CommandRouter, ExportFailureIsRejectedWithTheExportsOwnText) {
    // The path is allowed but its folder does not exist, so the scope check passes and the failure
    // comes from the export. Its text must not carry the invalid-args prefix.
    const fs::path book = root_ / "missing-folder" / "book.epub";
    paths_->allow_picked_path(book);
    const Routed routed = route("export_epub", body(export_payload(book)));
    const auto response = answer(routed);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    const Json text = Json::parse(response->body);
    ASSERT_TRUE(text.is_string());
    EXPECT_FALSE(text.get<std::string>().empty());
    EXPECT_EQ(text.get<std::string>().find("invalid args"), std::string::npos);
    EXPECT_FALSE(fs::exists(book));
}

TEST_F(CommandRouter, SubscribeWithoutSettingsIsRejectedBeforeAnythingIsSent) {
    // Only the host is set, so the loaded settings are incomplete and the task rejects before any
    // request is made.
    setenv("TOMEWEAVE_MAILING_LIST_API_HOST", "127.0.0.1:1", 1);
    const Routed routed =
        route("subscribe_newsletter", body(R"({"args":{"email":"a@b.c"},"x":1})"));
    EXPECT_TRUE(routed.handled);
    EXPECT_FALSE(routed.answered_on_return);
    EXPECT_EQ(rejection(answer(routed)), "Mailing list service is not configured");
}

TEST_F(CommandRouter, SubscribeSendsWithTheSettingsFileAndKeepsTheKeyOutOfTheAnswer) {
    // Nothing listens on port 1 of the loopback address, so the request fails at once.
    write_settings(Json{{"api_host", "127.0.0.1:1"}, {"api_key", kApiKey}}.dump());
    // The arguments come in the array form, which the exact reading takes by position.
    const Routed routed = route("subscribe_newsletter", body(R"({"args":["a@b.c"]})"));
    EXPECT_TRUE(routed.handled);
    const std::string text = rejection(answer(routed, 30s));
    EXPECT_EQ(text.rfind("Failed to send request: ", 0), 0u) << text;
    EXPECT_EQ(text.find(kApiKey), std::string::npos);
}

} // namespace
} // namespace tw
