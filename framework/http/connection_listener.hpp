#pragma once

#include <memory>

#include <libsoup/soup.h>

namespace tw {

// The harness's listening socket on 127.0.0.1, accepting for a SoupServer in place of libsoup's
// own listener: that one stops accepting for good the first time accept() fails, as it does while
// the process has no descriptor left. This one tries again shortly after, and closes connections
// that have sent nothing for a while before their request was complete, which would otherwise
// each hold a descriptor for as long as the caller likes.
class ConnectionListener {
public:
    // A connection whose request is incomplete and that has sent nothing for this long is closed.
    static constexpr unsigned kIdleLimitSeconds = 10;

    // Listens on 127.0.0.1:port (0: any free port) with a backlog of backlog connections.
    static std::unique_ptr<ConnectionListener> listen_on_loopback(SoupServer* server, unsigned port,
                                                                  int backlog, GError** error);
    ~ConnectionListener();
    ConnectionListener(const ConnectionListener&) = delete;
    ConnectionListener& operator=(const ConnectionListener&) = delete;

    unsigned port() const;

    // The request of msg has arrived whole: its connection waits for the answer now, which may
    // take as long as the command does, and is no longer watched for being idle.
    void request_arrived(SoupServerMessage* msg);

    struct State;

private:
    explicit ConnectionListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace tw
