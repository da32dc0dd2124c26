/*
 * Exercises the IPC transport through a recording dispatcher. A JSON body is passed on as unparsed
 * text, an empty body as an empty object and an octet-stream body as bytes. The caller's origin
 * and local flag follow the Origin-then-Referer rule over a table of lookalike origins. The
 * copying overload leaves the caller's request intact, and parse_json_text and
 * materialize_json_payload are checked on good and bad text.
 */
#include "ipc_transport.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Keeps the dispatched call instead of running it, so a test sees exactly what the transport
// built; it stays empty when the request was answered at once.
struct Recorder : CommandDispatcher {
    std::optional<CommandCall> call;
    void dispatch(CommandCall c) override { call = std::move(c); }
};

// The command name is percent-encoded (":" and "|") so decoding is exercised, and the Origin
// equals the page origin that dispatched uses, so the call is local.
HttpRequest ipc_post(std::string content_type, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.uri = "tomeweave://localhost/__ipc/plugin%3Afs%7Cexists";
    request.headers = {{"Origin", "tomeweave://localhost"}, {"Content-Type", content_type}};
    request.body = std::move(body);
    return request;
}

std::optional<CommandCall> dispatched(HttpRequest request) {
    Recorder recorder;
    // Responses are dropped; only the dispatched call is inspected.
    handle_ipc_request(std::move(request), {"tomeweave://localhost", "main", "main"}, recorder,
                       [](HttpResponse) {});
    return std::move(recorder.call);
}

// A JSON body is handed on as its text, so the gate can refuse a call before it is parsed and a
// host command can read a large argument from the text itself.
TEST(IpcTransport, HandsAJsonBodyOnUnparsed) {
    const auto call = dispatched(ipc_post("application/json", R"({"path":"a", "x":[1]})"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "plugin:fs|exists");
    EXPECT_TRUE(call->caller.local);
    // Null if the payload had arrived parsed as Json, or as bytes.
    const auto* text = std::get_if<JsonText>(&call->payload);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, R"({"path":"a", "x":[1]})");

    // Not parsed here, so text that is no JSON reaches the dispatcher too.
    const auto broken = dispatched(ipc_post("text/plain", "{not json"));
    ASSERT_TRUE(broken);
    // Only an octet-stream type gives bytes; any other type, text/plain here, gives text.
    EXPECT_TRUE(std::holds_alternative<JsonText>(broken->payload));
}

TEST(IpcTransport, MakesAnEmptyBodyAnEmptyObjectAndKeepsBytes) {
    const auto empty = dispatched(ipc_post("application/json", ""));
    ASSERT_TRUE(empty);
    // An empty body becomes Json itself, not a JsonText holding "".
    ASSERT_TRUE(std::holds_alternative<Json>(empty->payload));
    EXPECT_EQ(std::get<Json>(empty->payload), Json::object());

    // Mixed case and a parameter still select bytes; the explicit length keeps the leading NUL,
    // which must survive into the byte payload.
    const auto bytes = dispatched(ipc_post("Application/Octet-Stream; x=1", std::string("\0{", 2)));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(std::holds_alternative<Bytes>(bytes->payload));
    EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, '{'}));
}

// The own-origin rule, as the gate sees it (Caller::local) and as the harness's test controls ask
// it: the caller's origin is the Origin header, else the Referer's origin, and it must be the
// page's origin as a whole.
TEST(IpcTransport, TakesOnlyThePagesOwnOriginAsLocal) {
    // An origin with a port, so lookalikes can add digits or host labels right after it.
    const std::string page = "http://127.0.0.1:4321";
    struct Case {
        const char* name;
        std::vector<Header> headers;
        std::string origin; // Caller::origin
        bool local;
    };
    const Case cases[] = {
        {"own Origin", {{"Origin", page}}, page, true},
        {"own Origin, header name in lower case", {{"origin", page}}, page, true},
        {"foreign Origin", {{"Origin", "http://evil.example"}}, "http://evil.example", false},
        {"no Origin and no Referer", {}, "", false},
        {"Origin sharing the page's origin as a prefix",
         {{"Origin", page + ".evil.example"}},
         page + ".evil.example",
         false},
        {"Origin with another port that starts like the page's",
         {{"Origin", page + "0"}},
         page + "0",
         false},
        {"Origin that is a prefix of the page's",
         {{"Origin", "http://127.0.0.1:432"}},
         "http://127.0.0.1:432",
         false},
        {"Origin with a path", {{"Origin", page + "/"}}, page + "/", false},
        {"empty Origin", {{"Origin", ""}}, "", false},
        {"opaque Origin", {{"Origin", "null"}}, "null", false},
        {"opaque Origin beside an own Referer",
         {{"Origin", "null"}, {"Referer", page + "/index.html"}},
         "null",
         false},
        {"own Referer only", {{"Referer", page + "/index.html?x#y"}}, page, true},
        {"own Referer of the bare origin", {{"Referer", page}}, page, true},
        {"foreign Referer only",
         {{"Referer", "http://evil.example/x"}},
         "http://evil.example",
         false},
        {"Referer sharing the page's origin as a prefix",
         {{"Referer", page + ".evil.example/index.html"}},
         page + ".evil.example",
         false},
        {"Referer with user information before another host",
         {{"Referer", page + "@evil.example/"}},
         page + "@evil.example",
         false},
        {"Referer that is no URL", {{"Referer", "index.html"}}, "", false},
        {"own Origin beside a foreign Referer",
         {{"Origin", page}, {"Referer", "http://evil.example/"}},
         page,
         true},
    };
    // SCOPED_TRACE puts the case's name on every failure inside this pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = "POST";
        // The uri starts with the page origin, as handle_ipc_request expects of its input.
        request.uri = page + "/__ipc/plugin%3Aapp%7Cversion";
        request.headers = c.headers;
        EXPECT_EQ(caller_origin(request), c.origin);
        EXPECT_EQ(from_page_origin(request, page), c.local);

        Recorder recorder;
        // The lvalue goes through the copying overload; every case is dispatched, local or not,
        // since refusing is left to the gate.
        handle_ipc_request(request, {page, "main", "main"}, recorder, [](HttpResponse) {});
        ASSERT_TRUE(recorder.call);
        EXPECT_EQ(recorder.call->caller.origin, c.origin);
        EXPECT_EQ(recorder.call->caller.local, c.local);
    }

    // The desktop program's own scheme, and a host that starts like it.
    HttpRequest request;
    // This request has no method or uri: from_page_origin reads only the headers.
    request.headers = {{"Origin", "tomeweave://localhost"}};
    EXPECT_TRUE(from_page_origin(request, "tomeweave://localhost"));
    request.headers = {{"Origin", "tomeweave://localhost.evil.example"}};
    EXPECT_FALSE(from_page_origin(request, "tomeweave://localhost"));
    request.headers = {{"Referer", "tomeweave://localhost.evil.example/index.html"}};
    EXPECT_FALSE(from_page_origin(request, "tomeweave://localhost"));
}

TEST(IpcTransport, CopiesTheBodyOfARequestItDoesNotOwn) {
    // A const request can only bind the copying overload; the last check shows its body was not
    // taken.
    const HttpRequest request = ipc_post("application/json", "[1]");
    Recorder recorder;
    handle_ipc_request(request, {"tomeweave://localhost", "main", "main"}, recorder,
                       [](HttpResponse) {});
    ASSERT_TRUE(recorder.call);
    EXPECT_EQ(std::get<JsonText>(recorder.call->payload).text, "[1]");
    EXPECT_EQ(request.body, "[1]");
}

TEST(JsonPayload, ParsesTheTextOrGivesTheRefusalOfTheCall) {
    // Surrounding blanks are accepted, and in the dump "-0" comes out as "0".
    const auto value = parse_json_text(JsonText{R"( {"a":[1,-0,2.5]} )"}, "x");
    ASSERT_TRUE(value);
    EXPECT_EQ(value.value().dump(), R"({"a":[1,0,2.5]})");

    // Broken text, empty text, two values, a string with a stray byte and a trailing comma all
    // give the same refusal, naming the command passed as second argument rather than the text.
    for (const std::string text : {"{not json", "", "{} {}", "\"\xFF\"", "[1,]"}) {
        const auto refused = parse_json_text(JsonText{text}, "plugin:fs|exists");
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(),
                  "invalid IPC body: the argument of plugin:fs|exists is not valid JSON");
    }
}

TEST(JsonPayload, MaterializesOnlyATextPayload) {
    // On success the text payload is replaced by the parsed Json and nothing is returned; bytes
    // are left alone; on failure the message is returned and the text stays as it was.
    CommandCall call;
    call.name = "plugin:fs|exists";
    call.payload = JsonText{R"({"path":"a"})"};
    EXPECT_EQ(materialize_json_payload(call), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Json>(call.payload));
    EXPECT_EQ(std::get<Json>(call.payload), Json({{"path", "a"}}));

    call.payload = Bytes{1, 2};
    EXPECT_EQ(materialize_json_payload(call), std::nullopt);
    EXPECT_EQ(std::get<Bytes>(call.payload), (Bytes{1, 2}));

    call.payload = JsonText{"{"};
    EXPECT_EQ(materialize_json_payload(call),
              "invalid IPC body: the argument of plugin:fs|exists is not valid JSON");
    EXPECT_EQ(std::get<JsonText>(call.payload).text, "{");
}

} // namespace
} // namespace tw
