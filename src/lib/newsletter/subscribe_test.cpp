/*
 * Tests subscribe_newsletter against a scripted HTTPS peer on loopback whose script maps each
 * e-mail address to a reply, so every case picks its reply by the address it subscribes.
 * subscribe_and_wait turns the callback into a future with a time limit, and the fixture starts
 * one peer for the whole suite after clearing proxy variables. The tests check answer texts for
 * many statuses and body encodings, the exact request sent, failures before any response head,
 * settings refused before anything is sent, the key never appearing in answers or output, and 200
 * concurrent calls each answered exactly once.
 */
#include "src/lib/newsletter/subscribe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <regex>

#include "src/lib/newsletter/test_peer.hpp"

namespace tw {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// 89 characters in the service's key form, easy to spot in any output.
const std::string api_key = "xkeysib-" + std::string(64, 'a') + "-RECOGNISABLEKEY";

// Two lower-case hex digits per byte, high nibble first, so the byte 0xC3 becomes "c3"; replies
// carry their bodies in this form as body_hex, and the peer's requests() decodes request bodies
// the same way.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Splits each 16-bit unit into two bytes, high byte first when big_endian, so the unit 0x20AC
// becomes "\x20\xAC" big-endian and "\xAC\x20" little-endian; no byte-order mark is added, the
// callers prepend one.
std::string utf16(std::u16string_view text, bool big_endian) {
    std::string out;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

// The same text in three encodings: every decoding case expects its answer to end in message_utf8,
// whichever form the body carried. The literal is split after \xA9 so the following e is read as a
// letter and not as a further hex digit of that escape.
const std::string message_utf8 = "Adresse d\xC3\xA9j\xC3\xA0 utilis\xC3\xA9"
                                 "e \xE2\x82\xAC";
const std::u16string message_utf16 = u"Adresse d\u00e9j\u00e0 utilis\u00e9e \u20ac";
// Single bytes per character here; the literal is split for the same reason as message_utf8.
const std::string message_cp1252 = "Adresse d\xE9j\xE0 utilis\xE9"
                                   "e \x80";

// header_name: the peer writes the name as given; HTTP/2 servers send every name in lower case.
json reply(int status, std::string_view body, std::string content_type = "",
           std::string header_name = "Content-Type") {
    // Headers go as a list of name and value pairs so the spelling of the name reaches the peer
    // unchanged; without a content type the entry has no headers key at all.
    json entry = {{"status", status}, {"body_hex", hex(body)}};
    if (!content_type.empty()) {
        entry["headers"] = json::array({json::array({header_name, content_type})});
    }
    return entry;
}

// One scripted reply and the answer subscribe_newsletter must give for it; email is the key that
// selects the reply in the peer's script, so every case needs its own address.
struct AnswerCase {
    const char* name;
    const char* email;
    json response;
    std::optional<std::string> answer;
};

const std::string bad_request_body =
    R"({"code":"invalid_parameter","message":"email is not valid"})";

// A function-local static, built once and shared by peer_script, which registers each reply, and
// by the test that replays them. Success cases expect no answer whatever the body, even one cut
// after 3 bytes; the redirect case expects the 301 itself as the answer.
const std::vector<AnswerCase>& answer_cases() {
    static const std::vector<AnswerCase> cases = {
        {"ok200", "ok-200@example.com", reply(200, "not even JSON"), std::nullopt},
        {"created201", "ok-201@example.com", reply(201, R"({"id":42})", "application/json"),
         std::nullopt},
        {"noContent204", "ok-204@example.com", reply(204, ""), std::nullopt},
        {"successCutMidBody", "ok-cut@example.com",
         json{{"status", 200}, {"body_hex", hex("0123456789")}, {"drop_after", 3}}, std::nullopt},
        {"badRequest400", "bad-400@example.com",
         reply(400, bad_request_body, "application/json; charset=utf-8"),
         "Brevo API error: 400 Bad Request - " + bad_request_body},
        {"serverError500Empty", "fail-500@example.com", reply(500, ""),
         "Brevo API error: 500 Internal Server Error - "},
        {"unknownStatus499", "odd-499@example.com", reply(499, "client closed"),
         "Brevo API error: 499 <unknown status code> - client closed"},
        {"utf16LittleEndianBom", "utf16le@example.com",
         reply(422, "\xFF\xFE" + utf16(message_utf16, false), "text/plain; charset=windows-1252"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"utf16BigEndianBom", "utf16be@example.com",
         reply(422, "\xFE\xFF" + utf16(message_utf16, true), "text/plain"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"windows1252Charset", "cp1252@example.com",
         reply(422, message_cp1252, "text/plain; charset=windows-1252"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"headerNameInLowerCase", "lower-case-header@example.com",
         reply(422, message_cp1252, "text/plain; charset=windows-1252", "content-type"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"headerNameInUpperCase", "upper-case-header@example.com",
         reply(422, message_cp1252, "text/plain; charset=windows-1252", "CONTENT-TYPE"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"unknownCharsetIsUtf8", "unknown-charset@example.com",
         reply(422, message_utf8, "text/plain; charset=x-no-such-charset"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"utf8BomRemoved", "utf8-bom@example.com", reply(422, "\xEF\xBB\xBF" + message_utf8),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"nonAsciiContentTypeIgnored", "odd-content-type@example.com",
         reply(422, message_utf8, "text/plain; charset=windows-1252; x=\xC3\xA9"),
         "Brevo API error: 422 Unprocessable Entity - " + message_utf8},
        {"connectionDroppedMidBody", "cut-502@example.com",
         json{{"status", 502}, {"body_hex", hex(std::string(100, 'x'))}, {"drop_after", 10}},
         "Brevo API error: 502 Bad Gateway - Unable to read response"},
        {"redirectIsNotFollowed", "moved@example.com",
         json{{"status", 301},
              {"headers", json::array({json::array({"Location", "https://127.0.0.1:1/"})})}},
         "Brevo API error: 301 Moved Permanently - "},
    };
    return cases;
}

// Adds replies used only by the other tests: a connection dropped before the head, a 401 that
// echoes the api-key header, and a 409 for any address starting with "slow-" that waits 500 ms and
// echoes the request.
json peer_script() {
    json script = json::object();
    for (const AnswerCase& c : answer_cases()) {
        script[c.email] = c.response;
    }
    script["no-head@example.com"] = {{"drop_before_head", true}};
    script["echo-key@example.com"] = {{"status", 401}, {"echo", "api-key"}};
    script["slow-*"] = {{"status", 409}, {"delay_ms", 500}, {"echo", "request"}};
    return script;
}

std::optional<std::string> subscribe_and_wait(const std::string& email,
                                              const MailingListSettings& settings) {
    // The promise is shared so that the callback still owns it if it runs on the transfer thread
    // after this function has returned on a timeout.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto arrived = answer->get_future();
    subscribe_newsletter(SubscribeArgs{email}, settings,
                         [answer](std::optional<std::string> text) { answer->set_value(text); });
    // The limit keeps a lost callback from hanging the suite, and the returned "no answer" also
    // fails any equality check against an expected answer.
    if (arrived.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "no answer for " << email;
        return "no answer";
    }
    return arrived.get();
}

class SubscribeNewsletter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The peer is on loopback; a proxy from the environment must not come between.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        // One peer serves every test and is made only after the variables are gone; deleting it in
        // TearDownTestSuite stops the process and removes its folder.
        peer_ = new testing::NewsletterPeer(peer_script());
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    // Every setting built here trusts the peer's CA file, so certificate checks pass for the
    // peer's own host.
    static MailingListSettings settings(std::string host) {
        return MailingListSettings{std::move(host), api_key, peer_->ca_file()};
    }
    static MailingListSettings good_settings() { return settings(peer_->host()); }

    static testing::NewsletterPeer* peer_;
};

testing::NewsletterPeer* SubscribeNewsletter::peer_ = nullptr;

// The cases run one after another against the same peer, and SCOPED_TRACE names the one that
// fails.
TEST_F(SubscribeNewsletter, AnswersWithTheServiceStatusAndDecodedBody) {
    for (const AnswerCase& c : answer_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subscribe_and_wait(c.email, good_settings()), c.answer);
    }
}

// Accepts only UTC with an explicit +00:00 offset and an optional fraction of 3, 6 or 9 digits,
// returning -1 for anything else, such as a Z suffix or 4 fraction digits. The fraction is matched
// but ignored, and timegm reads the fields as UTC.
std::time_t parse_stamp(const std::string& stamp) {
    static const std::regex form(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");
    std::smatch part;
    if (!std::regex_match(stamp, part, form)) {
        return -1;
    }
    std::tm fields{};
    fields.tm_year = std::stoi(part[1]) - 1900;
    fields.tm_mon = std::stoi(part[2]) - 1;
    fields.tm_mday = std::stoi(part[3]);
    fields.tm_hour = std::stoi(part[4]);
    fields.tm_min = std::stoi(part[5]);
    fields.tm_sec = std::stoi(part[6]);
    return timegm(&fields);
}

// The address has outer spaces, a quote, a backslash and capitals, so the body check shows it is
// sent as given with only JSON escaping. The stamp is taken from the body itself and then checked
// for its form and for lying within 120 seconds of now.
TEST_F(SubscribeNewsletter, SendsOnePostWithTheKeyHeadersAndExactBody) {
    const std::string email = R"( Quote"Back\slash CAPS@Example.com )";
    // Counting from the log's current length keeps this test independent of requests that earlier
    // tests made to the shared peer.
    const std::size_t before = peer_->requests().size();

    EXPECT_EQ(subscribe_and_wait(email, good_settings()), std::nullopt);

    const auto requests = peer_->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const testing::RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v3/contacts");
    EXPECT_EQ(request.header("api-key"), std::vector<std::string>{api_key});
    EXPECT_EQ(request.header("accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(request.header("content-type"), std::vector<std::string>{"application/json"});

    const std::string stamp =
        json::parse(request.body).at("attributes").at("SUBSCRIPTION_DATE").get<std::string>();
    EXPECT_EQ(request.body, R"({"email":" Quote\"Back\\slash CAPS@Example.com ","list_ids":[2],)"
                            R"("attributes":{"SOURCE":"Tomeweave App","SUBSCRIPTION_DATE":")" +
                                stamp + R"("},"update_enabled":true})");
    const std::time_t sent = parse_stamp(stamp);
    ASSERT_NE(sent, -1) << stamp;
    EXPECT_LT(std::abs(std::difftime(std::time(nullptr), sent)), 120.0) << stamp;
}

// settings is built when the case runs; an empty host passed to with() means the peer's own host.
struct SendFailureCase {
    const char* name;
    std::function<MailingListSettings()> settings;
    const char* email;
    std::string expected_start;
};

std::vector<SendFailureCase> send_failure_cases(testing::NewsletterPeer& peer) {
    const auto with = [&peer](std::string host, std::optional<std::string> ca) {
        return [&peer, host = std::move(host), ca] {
            return MailingListSettings{host.empty() ? peer.host() : host, api_key, ca};
        };
    };
    const std::string ca = peer.ca_file();
    // Each case fails before any response head arrives: no listener, a certificate naming another
    // host, the peer's CA not trusted, a CA file that cannot be read, and a connection the script
    // drops. Only the prefix is fixed because the rest comes from libcurl.
    return {
        {"connectionRefused", with(testing::refused_host(), ca), "a@example.com",
         "Failed to send request: "},
        {"certificateForAnotherHost", with(peer.wrong_host(), ca), "a@example.com",
         "Failed to send request: "},
        {"untrustedWithoutTheExtraCa", with("", std::nullopt), "a@example.com",
         "Failed to send request: "},
        {"missingCaFile", with("", "/nonexistent/ca.pem"), "a@example.com",
         "Failed to send request: "},
        {"droppedBeforeTheHead", with("", ca), "no-head@example.com", "Failed to send request: "},
    };
}

TEST_F(SubscribeNewsletter, ReportsASendFailureWhenNoResponseHeadArrives) {
    for (const SendFailureCase& c : send_failure_cases(*peer_)) {
        SCOPED_TRACE(c.name);
        const auto answer = subscribe_and_wait(c.email, c.settings());
        ASSERT_TRUE(answer.has_value());
        // rfind at position 0 tests the prefix; the size check requires a description after it,
        // and no newline may remain in the answer.
        EXPECT_EQ(answer->rfind(c.expected_start, 0), 0u) << *answer;
        EXPECT_GT(answer->size(), c.expected_start.size()) << "no description";
        EXPECT_EQ(answer->find('\n'), std::string::npos) << *answer;
    }
}

// Each setting is refused in prepare, so the request log must not grow: "/", "?" and "@" fail the
// host-character check, and CR LF fails the header check.
TEST_F(SubscribeNewsletter, RefusesSettingsThatCannotMakeASafeRequest) {
    const struct {
        const char* name;
        MailingListSettings settings;
    } cases[] = {
        {"noHost", {"", api_key, std::nullopt}},
        {"hostWithAPath", {peer_->host() + "/elsewhere?", api_key, peer_->ca_file()}},
        {"hostWithCredentials", {"user@" + peer_->host(), api_key, peer_->ca_file()}},
        {"noKey", {peer_->host(), "", peer_->ca_file()}},
        {"keyThatEndsTheHeaderLine",
         {peer_->host(), api_key + "\r\nX-Injected: 1", peer_->ca_file()}},
    };
    const std::size_t before = peer_->requests().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = subscribe_and_wait("a@example.com", c.settings);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->rfind("Failed to send request: ", 0), 0u) << *answer;
    }
    EXPECT_EQ(peer_->requests().size(), before) << "nothing may be sent";
}

// Collects every path that can yield an error text: the send failures, service errors, a 401 whose
// body echoes the key, and a key ending in a newline that prepare refuses. Stdout and stderr are
// captured around all the calls, so output from any library is checked too.
TEST_F(SubscribeNewsletter, NeverShowsTheKeyInAnswersOrOutput) {
    std::vector<std::pair<std::string, MailingListSettings>> calls;
    for (const SendFailureCase& c : send_failure_cases(*peer_)) {
        calls.emplace_back(c.email, c.settings());
    }
    for (const char* email : {"bad-400@example.com", "fail-500@example.com", "cut-502@example.com",
                              "echo-key@example.com"}) {
        calls.emplace_back(email, good_settings());
    }
    calls.emplace_back("a@example.com", MailingListSettings{peer_->host(), api_key + "\n", {}});

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::vector<std::optional<std::string>> answers;
    for (const auto& [email, s] : calls) {
        answers.push_back(subscribe_and_wait(email, s));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    for (const auto& answer : answers) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->find(api_key), std::string::npos) << *answer;
        EXPECT_EQ(answer->find("RECOGNISABLEKEY"), std::string::npos) << *answer;
    }
    // The echo-key call is second to last, because the newline-key call was added after it; the
    // echoed key must come back as the placeholder.
    EXPECT_EQ(answers[answers.size() - 2], "Brevo API error: 401 Unauthorized - [api key]");
    EXPECT_EQ(out.find("RECOGNISABLEKEY"), std::string::npos);
    EXPECT_EQ(err.find("RECOGNISABLEKEY"), std::string::npos);
}

// Starts 200 subscriptions without waiting, then waits for all the callbacks under one mutex; each
// callback writes only its own slot and counter, so a duplicate or crossed answer shows up.
TEST_F(SubscribeNewsletter, ManyCallsWaitTogetherAndEachGetsItsOwnAnswer) {
    constexpr int calls = 200;
    std::mutex mutex;
    std::condition_variable all_in;
    std::vector<std::optional<std::string>> answers(calls);
    std::vector<int> times_answered(calls, 0);
    int answered = 0;

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        const std::string email = "slow-" + std::to_string(i) + "@example.com";
        subscribe_newsletter(SubscribeArgs{email}, good_settings(),
                             [&, i](std::optional<std::string> answer) {
                                 std::lock_guard lock(mutex);
                                 answers[i] = std::move(answer);
                                 ++times_answered[i];
                                 ++answered;
                                 all_in.notify_all();
                             });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(all_in.wait_for(lock, 60s, [&] { return answered >= calls; }));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Served one after another this would take 200 x 0.5 s; together it is about one delay.
    EXPECT_LT(elapsed, 10s);

    // The short pause after the last answer gives any second call of a callback time to arrive
    // before the counts are checked.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex);
    for (int i = 0; i < calls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(times_answered[i], 1);
        ASSERT_TRUE(answers[i].has_value());
        // The peer echoes the request, so each answer must carry its own address, which shows that
        // answers are not swapped between calls.
        const std::string own = "\"email\":\"slow-" + std::to_string(i) + "@example.com\"";
        EXPECT_EQ(answers[i]->rfind("Brevo API error: 409 Conflict - {", 0), 0u) << *answers[i];
        EXPECT_NE(answers[i]->find(own), std::string::npos) << *answers[i];
    }
}

} // namespace
} // namespace tw
