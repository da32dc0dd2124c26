#include "connection_listener.hpp"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <vector>

namespace tw {

namespace {

// How soon accepting is tried again after it failed, typically for want of descriptors; the
// connections meanwhile wait in the backlog.
constexpr guint kAcceptRetryMs = 100;

// A connection handed to libsoup whose request has not arrived whole yet, with references of our
// own to its socket and to the peer's address, which libsoup reports for the connection's messages.
struct Waiting {
    GSocket* socket;
    GSocketAddress* remote;
};

// Nothing arrived for the limit, and nothing that arrived waits unread: the peer is idle, not the
// host (which may just have been busy on its main thread).
bool idle_for(GSocket* socket, unsigned limit_ms) {
    const int fd = g_socket_get_fd(socket);
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0 || unread > 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_last_data_recv >= limit_ms;
}

bool same_peer(GSocketAddress* a, GSocketAddress* b) {
    if (a == b)
        return true;
    if (!G_IS_INET_SOCKET_ADDRESS(a) || !G_IS_INET_SOCKET_ADDRESS(b))
        return false;
    auto* x = G_INET_SOCKET_ADDRESS(a);
    auto* y = G_INET_SOCKET_ADDRESS(b);
    return g_inet_socket_address_get_port(x) == g_inet_socket_address_get_port(y) &&
           g_inet_address_equal(g_inet_socket_address_get_address(x),
                                g_inet_socket_address_get_address(y));
}

} // namespace

struct ConnectionListener::State {
    SoupServer* server = nullptr; // the harness's, which outlives the listener
    GSocket* socket = nullptr;
    GSource* incoming = nullptr;
    guint retry = 0;
    guint sweep = 0;
    std::vector<Waiting> waiting;

    ~State() {
        if (incoming) {
            g_source_destroy(incoming);
            g_source_unref(incoming);
        }
        if (retry)
            g_source_remove(retry);
        if (sweep)
            g_source_remove(sweep);
        for (const Waiting& w : waiting) {
            g_object_unref(w.socket);
            g_object_unref(w.remote);
        }
        if (socket) {
            g_socket_close(socket, nullptr);
            g_object_unref(socket);
        }
    }

    void watch() {
        incoming = g_socket_create_source(socket, G_IO_IN, nullptr);
        g_source_set_callback(incoming,
                              G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
                                  return static_cast<State*>(data)->accept_waiting();
                              }),
                              this, nullptr);
        g_source_attach(incoming, nullptr);
    }

    gboolean accept_waiting() {
        for (;;) {
            GError* error = nullptr;
            GSocket* accepted = g_socket_accept(socket, nullptr, &error);
            if (accepted) {
                hand_over(accepted);
                continue;
            }
            const bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (drained)
                return G_SOURCE_CONTINUE;
            // Out of descriptors, most likely: polling again at once would only spin while the
            // connection stays queued.
            g_source_unref(incoming);
            incoming = nullptr;
            retry = g_timeout_add(
                kAcceptRetryMs,
                +[](gpointer data) -> gboolean {
                    auto* self = static_cast<State*>(data);
                    self->retry = 0;
                    self->watch();
                    return G_SOURCE_REMOVE;
                },
                this);
            return G_SOURCE_REMOVE;
        }
    }

    void hand_over(GSocket* accepted) {
        GSocketConnection* connection = g_socket_connection_factory_create_connection(accepted);
        GSocketAddress* local = g_socket_get_local_address(accepted, nullptr);
        GSocketAddress* remote = g_socket_get_remote_address(accepted, nullptr);
        // Listed before libsoup has it: a request that is already waiting in the socket is read
        // and handled inside the accept, and must find its connection here.
        if (local && remote) {
            waiting.push_back(
                {G_SOCKET(g_object_ref(accepted)), G_SOCKET_ADDRESS(g_object_ref(remote))});
            if (!soup_server_accept_iostream(server, G_IO_STREAM(connection), local, remote,
                                             nullptr)) {
                forget(accepted);
                g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            }
        } else {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        }
        g_clear_object(&accepted);
        g_clear_object(&remote);
        g_clear_object(&local);
        g_object_unref(connection);
    }

    void forget(GSocket* socket) {
        auto it = std::find_if(waiting.begin(), waiting.end(),
                               [&](const Waiting& w) { return w.socket == socket; });
        if (it == waiting.end())
            return;
        g_object_unref(it->socket);
        g_object_unref(it->remote);
        waiting.erase(it);
    }

    // Forgets the connections libsoup has closed and closes those that have been idle too long;
    // libsoup then sees the end of the stream and lets the connection go.
    void close_idle() {
        std::erase_if(waiting, [](const Waiting& w) {
            const bool gone = g_socket_is_closed(w.socket);
            const bool idle = !gone && idle_for(w.socket, kIdleLimitSeconds * 1000);
            if (idle)
                g_socket_shutdown(w.socket, TRUE, TRUE, nullptr);
            if (gone || idle) {
                g_object_unref(w.socket);
                g_object_unref(w.remote);
            }
            return gone || idle;
        });
    }
};

ConnectionListener::ConnectionListener(std::unique_ptr<State> state) : state_(std::move(state)) {
    state_->watch();
    state_->sweep = g_timeout_add_seconds(
        1,
        +[](gpointer data) -> gboolean {
            static_cast<State*>(data)->close_idle();
            return G_SOURCE_CONTINUE;
        },
        state_.get());
}

ConnectionListener::~ConnectionListener() = default;

std::unique_ptr<ConnectionListener> ConnectionListener::listen_on_loopback(SoupServer* server,
                                                                           unsigned port,
                                                                           int backlog,
                                                                           GError** error) {
    auto state = std::make_unique<State>();
    state->server = server;
    state->socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
    if (!state->socket)
        return nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, guint16(port));
    g_object_unref(loopback);
    g_socket_set_listen_backlog(state->socket, backlog);
    g_socket_set_blocking(state->socket, FALSE);
    // Accepted connections take it over: answers go out without waiting for more to send.
    g_socket_set_option(state->socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
    const bool listening =
        g_socket_bind(state->socket, address, TRUE, error) && g_socket_listen(state->socket, error);
    g_object_unref(address);
    if (!listening)
        return nullptr;
    return std::unique_ptr<ConnectionListener>(new ConnectionListener(std::move(state)));
}

unsigned ConnectionListener::port() const {
    GSocketAddress* local = g_socket_get_local_address(state_->socket, nullptr);
    unsigned port = local ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local)) : 0;
    g_clear_object(&local);
    return port;
}

void ConnectionListener::request_arrived(SoupServerMessage* msg) {
    GSocketAddress* remote = soup_server_message_get_remote_address(msg);
    if (!remote)
        return;
    auto& waiting = state_->waiting;
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const Waiting& w) { return same_peer(w.remote, remote); });
    if (it != waiting.end())
        state_->forget(it->socket);
}

} // namespace tw
