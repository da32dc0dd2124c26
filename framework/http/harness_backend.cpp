/*
 * Runs a libsoup server on the loopback listener and routes every request through one handler: the
 * early handler gathers the body as it arrives, then the main handler tells the listener the
 * request is whole, builds an HttpRequest, and answers the test controls under /__harness/, passes
 * IPC requests to handle_ipc_request, or serves an asset. An IPC answer may come later, so the
 * message is paused, and a PendingCall shared with the answer callback records whether the handler
 * has returned, whether an answer came and whether the connection went away. Dialogs take their
 * answers from the queue the test fills, opened URLs are only recorded, and window commands get
 * fixed answers for the one window. start() must run before run_loop(), which runs until SIGTERM
 * or SIGINT.
 */
#include "harness_backend.hpp"

#include <algorithm>
#include <cstdio>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include "connection_listener.hpp"
#include "framework/assets.hpp"
#include "framework/ipc_transport.hpp"

namespace tw {

namespace {

// Used as both window and web view label of every IPC caller, and the only label window_command
// answers.
constexpr const char* kWindowLabel = "main";
constexpr std::string_view kHarnessPathPrefix = "/__harness/";

// Connections waiting to be accepted while the main thread is busy, for example with an export;
// the kernel caps it at net.core.somaxconn. GLib's default of 10 had callers reset.
constexpr int kListenBacklog = 4096;

// request_of finds the gathered body on the message under this key.
constexpr const char* kBodyKey = "tomeweave-request-body";
// The room made ahead for a body is capped, since its announced length is the caller's word; a
// longer body still arrives whole.
constexpr goffset kMaxBodyReserve = goffset(64) << 20;

// Gathers the request body as it arrives, straight into one buffer of the announced length.
// libsoup's own keeps every chunk apart and then copies them all into a flattened copy, and for an
// export's megabytes each fresh copy costs more in page faults than in copying.
void collect_body(SoupServerMessage* msg) {
    // With accumulation off, libsoup keeps no chunks of its own; the string filled by got-chunk
    // holds the body instead.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    auto* body = new std::string;
    goffset length =
        soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg));
    // A missing length gives 0 and nothing is reserved; a negative one is clamped to 0; an
    // announced 200 MiB reserves 64 MiB and append grows the rest.
    body->reserve(std::size_t(std::clamp<goffset>(length, 0, kMaxBodyReserve)));
    // The message owns the string and deletes it when finalized, so the pointer given to got-chunk
    // stays valid while the message can still emit it.
    g_object_set_data_full(G_OBJECT(msg), kBodyKey, body,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    g_signal_connect(msg, "got-chunk",
                     G_CALLBACK(+[](SoupServerMessage*, GBytes* chunk, std::string* body) {
                         gsize size = 0;
                         auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
                         body->append(data, size);
                     }),
                     body);
}

HttpRequest request_of(SoupServerMessage* msg, const std::string& origin) {
    HttpRequest request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    request.uri = origin + g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.uri += std::string("?") + query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer data) {
            // Headers keep libsoup's order and repeated names stay separate entries;
            // HttpRequest::header returns the first.
            static_cast<HttpRequest*>(data)->headers.push_back({name, value});
        },
        &request);
    // The body is moved out, so the string left on the message is empty; only the first call per
    // message gets it.
    if (auto* body = static_cast<std::string*>(g_object_get_data(G_OBJECT(msg), kBodyKey)))
        request.body = std::move(*body);
    return request;
}

// Named headers replace any of the same name, and Connection: close is set after them, so it wins
// over a value in the response. The body is copied, so the response may go away once this returns.
void set_response(SoupServerMessage* msg, const HttpResponse& response) {
    soup_server_message_set_status(msg, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& h : response.headers)
        soup_message_headers_replace(headers, h.name.c_str(), h.value.c_str());
    // libsoup 3.2 never closes a kept-alive connection that the client closes between two
    // requests: each one stays in CLOSE-WAIT until the process runs out of descriptors. One
    // request per connection closes every one after its answer.
    soup_message_headers_replace(headers, "Connection", "close");
    soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

// The body is the value's JSON text: a message string becomes a quoted string, nullptr becomes
// null.
HttpResponse json_answer(int status, const Json& value) {
    return HttpResponse{status, "application/json", {}, value.dump()};
}

// One IPC request between its arrival and its answer, which may come later from a task.
struct PendingCall {
    SoupServerMessage* msg;
    // Stays true until handle_ipc_request returns; an answer given before then needs no unpause
    // because the message was never paused.
    bool in_handler = true;
    bool answered = false;
    bool disconnected = false; // the browser went away; the answer has nowhere to go
    // Kept so the answer can disconnect the handler, after which the PendingCall may be freed
    // without the signal reaching it.
    gulong disconnect_handler = 0;
};

} // namespace

struct HarnessBackend::Impl {
    SoupServer* server = nullptr;
    std::unique_ptr<ConnectionListener> listener;
    GMainLoop* loop = nullptr;
};

HarnessBackend::HarnessBackend(unsigned port) : port_(port), impl_(std::make_unique<Impl>()) {}

// The listener goes first: its State keeps the server pointer without a reference of its own.
HarnessBackend::~HarnessBackend() {
    impl_->listener.reset();
    if (impl_->server)
        g_object_unref(impl_->server);
    if (impl_->loop)
        g_main_loop_unref(impl_->loop);
}

void HarnessBackend::start(App& app) {
    app_ = &app;
    impl_->server = soup_server_new(nullptr, nullptr);
    GError* error = nullptr;
    impl_->listener =
        ConnectionListener::listen_on_loopback(impl_->server, port_, kListenBacklog, &error);
    if (!impl_->listener) {
        std::string message = error->message;
        g_error_free(error);
        throw BuildError("cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " + message);
    }
    // Read back from the socket, so port 0 yields the port the kernel picked.
    origin_ = "http://127.0.0.1:" + std::to_string(impl_->listener->port());

    // Runs once the headers are read and before any body chunk, so the buffer and the got-chunk
    // handler are in place for the whole body; the null path matches every path.
    soup_server_add_early_handler(
        impl_->server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
            collect_body(msg);
        },
        nullptr, nullptr);
    soup_server_add_handler(
        impl_->server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
            auto* self = static_cast<HarnessBackend*>(data);
            // Taken off the idle watch first, since an IPC answer may take as long as its command.
            self->impl_->listener->request_arrived(msg);
            HttpRequest request = request_of(msg, self->origin_);
            std::string path = g_uri_get_path(soup_server_message_get_uri(msg));

            // Test controls answer 403 to any request from_page_origin does not accept for the
            // harness origin.
            if (path.starts_with(kHarnessPathPrefix) && !from_page_origin(request, self->origin_))
                return set_response(
                    msg, json_answer(403, "the harness's test controls answer only the page's "
                                          "own origin"));
            if (path == "/__harness/dialog-answers") {
                // Parsed without exceptions: bad JSON is discarded, is not an array, and so gets
                // 400, as does any method but POST. Elements are queued in order and the dialogs
                // take them from the front.
                Json answers = Json::parse(request.body, nullptr, false);
                if (request.method != "POST" || !answers.is_array())
                    return set_response(msg, json_answer(400, "expected a JSON array of answers"));
                for (auto& a : answers)
                    self->dialog_answers_.push_back(a);
                return set_response(msg, json_answer(200, nullptr));
            }
            // The method is not checked; any request gets the list of recorded URLs.
            if (path == "/__harness/opened")
                return set_response(msg, json_answer(200, self->opened_));

            if (is_ipc_request(request, self->origin_)) {
                // The callback holds the PendingCall through a shared pointer and the message
                // through the reference taken next, both until the answer comes.
                auto pending = std::make_shared<PendingCall>(PendingCall{msg});
                g_object_ref(msg);
                pending->disconnect_handler = g_signal_connect_swapped(
                    msg, "disconnected",
                    G_CALLBACK(+[](PendingCall* p) { p->disconnected = true; }), pending.get());
                RequestSource source{self->origin_, kWindowLabel, kWindowLabel};
                handle_ipc_request(
                    std::move(request), source, *self->app_, [pending](HttpResponse response) {
                        // A second answer is ignored, so the message reference is released exactly
                        // once.
                        if (pending->answered)
                            return;
                        pending->answered = true;
                        g_signal_handler_disconnect(pending->msg, pending->disconnect_handler);
                        if (!pending->disconnected) {
                            set_response(pending->msg, response);
                            // An answer given inside handle_ipc_request finds the message not
                            // paused yet; only a later one must unpause it to send.
                            if (!pending->in_handler)
                                soup_server_message_unpause(pending->msg);
                        }
                        // Released even when the connection went away and nothing was set.
                        g_object_unref(pending->msg);
                    });
                pending->in_handler = false;
                // Paused only when no answer came yet, so libsoup waits for the callback instead
                // of sending an empty response.
                if (!pending->answered)
                    soup_server_message_pause(msg);
                return;
            }

            const Context& context = self->app_->context();
            set_response(
                msg, serve_asset(*context.assets, request.uri, self->origin_, context.config.csp));
        },
        this, nullptr);

    // The origin with a trailing slash goes to stdout and is flushed at once, so a process reading
    // a pipe sees the address without waiting for the buffer to fill.
    std::printf("%s/\n", origin_.c_str());
    std::fflush(stdout);
}

int HarnessBackend::run_loop() {
    impl_->loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    };
    // Either signal quits the loop, after which run_loop returns 0.
    g_unix_signal_add(SIGTERM, quit, impl_->loop);
    g_unix_signal_add(SIGINT, quit, impl_->loop);
    g_main_loop_run(impl_->loop);
    return 0;
}

void HarnessBackend::file_dialog(
    FileDialogRequest request, std::function<void(std::optional<std::vector<std::string>>)> done) {
    std::optional<std::vector<std::string>> picked;
    // Each call takes one answer, used or not. A string gives one path; an array gives its string
    // elements only when several may be picked; anything else, or an empty queue, gives no
    // selection.
    if (!dialog_answers_.empty()) {
        Json answer = std::move(dialog_answers_.front());
        dialog_answers_.pop_front();
        if (answer.is_string())
            picked = std::vector<std::string>{answer.get<std::string>()};
        else if (answer.is_array() && request.multiple) {
            picked.emplace();
            for (auto& p : answer)
                if (p.is_string())
                    picked->push_back(p.get<std::string>());
        }
    }
    done(std::move(picked));
}

void HarnessBackend::message_dialog(MessageDialogRequest, std::function<void(bool)> done) {
    bool confirmed = false;
    if (!dialog_answers_.empty()) {
        // Only the boolean true confirms; "yes" or 1 count as false yet are still consumed.
        confirmed = dialog_answers_.front().is_boolean() && dialog_answers_.front().get<bool>();
        dialog_answers_.pop_front();
    }
    done(confirmed);
}

std::optional<std::string> HarnessBackend::open_url(const std::string& url,
                                                    const std::optional<std::string>&) {
    // Recorded for GET /__harness/opened; returning no value reports no error.
    opened_.push_back(url);
    return std::nullopt;
}

std::optional<Json> HarnessBackend::window_command(const std::string& label,
                                                   const std::string& command, const Json&) {
    // Other labels and unknown commands give no value.
    if (label != kWindowLabel)
        return std::nullopt;
    if (command == "inner_size" || command == "outer_size")
        return Json{{"width", 800}, {"height", 600}};
    if (command == "inner_position" || command == "outer_position")
        return Json{{"x", 0}, {"y", 0}};
    if (command == "scale_factor")
        return 1.0;
    if (command == "title")
        return app_ ? Json(app_->context().config.windows.front().title) : Json("");
    if (command == "is_maximized")
        return maximized_;
    if (command == "internal_toggle_maximize") {
        // Flipped so that a later is_maximized reports the new state.
        maximized_ = !maximized_;
        return nullptr;
    }
    if (command == "is_visible" || command == "is_focused" || command == "is_enabled" ||
        command == "is_resizable" || command == "is_maximizable" || command == "is_minimizable" ||
        command == "is_closable" || command == "is_decorated")
        return true;
    if (command == "is_fullscreen" || command == "is_minimized" || command == "is_always_on_top")
        return false;
    return std::nullopt;
}

} // namespace tw
