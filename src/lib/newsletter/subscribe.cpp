#include "src/lib/newsletter/subscribe.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "src/lib/newsletter/contact_request.hpp"
#include "src/lib/newsletter/response_text.hpp"
#include "src/lib/newsletter/status_text.hpp"
#include "src/lib/newsletter/transfer_loop.hpp"

namespace tw {
namespace {

std::string send_failure(std::string_view description) {
    return "Failed to send request: " + std::string(description);
}

std::string service_error(long status, std::string_view text) {
    return "Brevo API error: " + status_text(status) + " - " + std::string(text);
}

bool is_host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._:[]").find(c) != std::string_view::npos;
}

// The host is pasted into the URL: anything beyond a host name, an IP literal and a port could
// move the request, and the key with it, elsewhere.
bool is_host_and_port(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        if (!is_host_character(c)) {
            return false;
        }
    }
    return true;
}

// Control characters would end the header line and start another one.
bool is_header_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The service might echo the credential; it must never reach the front end.
std::string without_key(std::string text, const std::string& key) {
    if (key.empty()) {
        return text;
    }
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), "[api key]");
    }
    return text;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trim_ows(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One request: the handle and everything it points at, alive until the transfer has ended.
class Subscription {
public:
    explicit Subscription(CURL* easy) : easy_(easy) {}
    ~Subscription() {
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headers_);
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Fills in the request; an error text when the settings cannot make one.
    std::optional<std::string> prepare(const SubscribeArgs& args,
                                       const MailingListSettings& settings) {
        if (settings.api_host.empty()) {
            return send_failure("no mailing-list API host is set");
        }
        if (!is_host_and_port(settings.api_host)) {
            return send_failure("the mailing-list API host is not a host name");
        }
        if (settings.api_key.empty()) {
            return send_failure("no mailing-list API key is set");
        }
        if (!is_header_value(settings.api_key)) {
            return send_failure("the mailing-list API key holds characters a header cannot carry");
        }

        const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now());
        body_ = contact_request_json(args.email, rfc3339_utc(now));
        const std::string url = "https://" + settings.api_host + "/v3/contacts";

        for (const std::string& line :
             {"api-key: " + settings.api_key, std::string("accept: application/json"),
              std::string("content-type: application/json")}) {
            curl_slist* appended = curl_slist_append(headers_, line.c_str());
            if (appended == nullptr) {
                return send_failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            }
            headers_ = appended;
        }

        error_[0] = '\0';
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Subscription::on_header);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Subscription::on_body);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // Several threads use libcurl; signals cannot tell them apart.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // Nothing outlives the call: no shared connection and no TLS session kept for the next.
        curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        return configure_trust(settings.ca_bundle);
    }

    std::optional<std::string> answer(CURLcode result) const {
        if (!head_complete_) {
            return send_failure(description(result));
        }
        if (status_ >= 200 && status_ <= 299) {
            return std::nullopt;
        }
        if (result != CURLE_OK) {
            return service_error(status_, "Unable to read response");
        }
        return service_error(status_, decode_response_text(content_type_, response_body_));
    }

private:
    // The system's authorities come from its hashed certificate folder (CAPATH), where OpenSSL
    // looks up only the issuer it needs. Parsing the whole bundle file instead costs tens of
    // milliseconds for every connection, all of it on the one transfer thread, so CAINFO holds
    // just the extra file, if any. A libcurl built without that folder keeps its bundle file, with
    // the extra authorities appended in memory.
    std::optional<std::string> configure_trust(const std::optional<std::string>& extra_file) {
        char* system_folder = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_CAPATH, &system_folder);
        if (system_folder != nullptr) {
            curl_easy_setopt(easy_, CURLOPT_CAINFO, extra_file ? extra_file->c_str() : nullptr);
            return std::nullopt;
        }
        if (!extra_file) {
            return std::nullopt;
        }
        char* system_bundle = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_CAINFO, &system_bundle);
        std::string bundle;
        if (system_bundle != nullptr && !read_file(system_bundle, bundle)) {
            return send_failure("the system's certificate authorities cannot be read");
        }
        std::string extra;
        if (!read_file(*extra_file, extra)) {
            return send_failure("error setting certificate file: " + *extra_file);
        }
        ca_bundle_ = bundle + "\n" + extra;
        curl_blob blob{ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
        return std::nullopt;
    }

    static bool read_file(const std::string& path, std::string& contents) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!file) {
            return false;
        }
        char chunk[16384];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
            contents.append(chunk, n);
        }
        return std::ferror(file.get()) == 0;
    }

    std::string description(CURLcode result) const {
        std::string text = error_[0] != '\0' ? error_ : curl_easy_strerror(result);
        for (char& c : text) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        return std::string(trim_ows(text));
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto& subscription = *static_cast<Subscription*>(self);
        const std::string_view line(data, size * count);
        if (subscription.head_complete_) {
            return line.size(); // trailers
        }
        if (line.substr(0, 5) == "HTTP/") {
            subscription.content_type_.reset(); // a new head, after an interim 1xx one
        } else if (trim_ows(line).empty()) {
            long status = 0;
            curl_easy_getinfo(subscription.easy_, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) {
                subscription.status_ = status;
                subscription.head_complete_ = true;
            }
        } else if (!subscription.content_type_ &&
                   starts_with_ignoring_case(line, "content-type:")) {
            subscription.content_type_ = std::string(trim_ows(line.substr(13)));
        }
        return line.size();
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto& subscription = *static_cast<Subscription*>(self);
        if (subscription.status_ >= 200 && subscription.status_ <= 299) {
            return 0; // success is known; the body is not wanted, so the transfer stops here
        }
        subscription.response_body_.append(data, size * count);
        return size * count;
    }

    CURL* easy_;
    curl_slist* headers_ = nullptr;
    std::string body_;
    std::string ca_bundle_;
    char error_[CURL_ERROR_SIZE] = {};
    bool head_complete_ = false;
    long status_ = 0;
    std::optional<std::string> content_type_;
    std::string response_body_;
};

} // namespace

void subscribe_newsletter(const SubscribeArgs& args, const MailingListSettings& settings,
                          std::function<void(std::optional<std::string>)> done) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        done(send_failure(curl_easy_strerror(CURLE_FAILED_INIT)));
        return;
    }
    auto subscription = std::make_shared<Subscription>(easy);
    if (auto failure = subscription->prepare(args, settings)) {
        subscription.reset();
        done(without_key(std::move(*failure), settings.api_key));
        return;
    }
    start_transfer(easy, [subscription, done = std::move(done),
                          key = settings.api_key](CURLcode result) mutable {
        std::optional<std::string> answer = subscription->answer(result);
        subscription.reset(); // the client and the connection go before the answer does
        if (answer) {
            answer = without_key(std::move(*answer), key);
        }
        done(std::move(answer));
    });
}

} // namespace tw
