#include "src/lib/newsletter/transfer_loop.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's socket interface: only the transfers whose sockets are ready are visited, so the cost
// of one event does not grow with the number of transfers waiting on the service.
class TransferLoop {
public:
    // Transfers take turns between two loops: setting up each new TLS connection is CPU work, and
    // two hundred of them on one thread take about as long as the service's own answer.
    static TransferLoop& next() {
        // Never destroyed: the threads may still be waiting in epoll when the process exits.
        static TransferLoop* loops[] = {new TransferLoop(), new TransferLoop()};
        static std::atomic<unsigned> turn{0};
        return *loops[turn.fetch_add(1, std::memory_order_relaxed) % std::size(loops)];
    }

    void add(CURL* easy, TransferEnded ended) {
        {
            std::lock_guard lock(mutex_);
            incoming_.emplace_back(easy, std::move(ended));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

private:
    TransferLoop() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("the HTTP library could not be initialised");
        }
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        multi_ = curl_multi_init();
        if (epoll_ < 0 || wake_ < 0 || multi_ == nullptr) {
            release();
            throw std::runtime_error("the HTTP library could not be initialised");
        }
        epoll_event wake_event{};
        wake_event.events = EPOLLIN;
        wake_event.data.fd = wake_;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake_event);

        // Each subscription has a connection of its own; none is shared or kept.
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TransferLoop::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TransferLoop::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        try {
            std::thread([this] { run(); }).detach();
        } catch (...) {
            release();
            throw;
        }
    }

    void release() {
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        if (wake_ >= 0) {
            close(wake_);
        }
        if (epoll_ >= 0) {
            close(epoll_);
        }
    }

    static int on_socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        auto& loop = *static_cast<TransferLoop*>(self);
        if (what == CURL_POLL_REMOVE) {
            epoll_ctl(loop.epoll_, EPOLL_CTL_DEL, socket, nullptr);
            return 0;
        }
        epoll_event event{};
        event.events =
            ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
        event.data.fd = socket;
        if (epoll_ctl(loop.epoll_, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT) {
            epoll_ctl(loop.epoll_, EPOLL_CTL_ADD, socket, &event);
        }
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* self) {
        auto& loop = *static_cast<TransferLoop*>(self);
        if (timeout_ms < 0) {
            loop.deadline_.reset();
        } else {
            loop.deadline_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
        }
        return 0;
    }

    int wait_ms() const {
        if (!deadline_) {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    void run() {
        int running = 0;
        epoll_event events[64];
        for (;;) {
            const int ready = epoll_wait(epoll_, events, 64, wait_ms());
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake_) {
                    take_incoming();
                    continue;
                }
                const std::uint32_t got = events[i].events;
                const int flags = ((got & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                                  ((got & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                                  ((got & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
                curl_multi_socket_action(multi_, fd, flags, &running);
            }
            if (deadline_ && Clock::now() >= *deadline_) {
                deadline_.reset();
                curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            }
            collect_finished();
        }
    }

    void take_incoming() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
        std::vector<std::pair<CURL*, TransferEnded>> arrived;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(incoming_);
        }
        for (auto& [easy, ended] : arrived) {
            // Adding sets a timer of zero through on_timer: the transfer starts in this round.
            if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
                running_.emplace(easy, std::move(ended));
            } else {
                finish(ended, CURLE_FAILED_INIT);
            }
        }
    }

    void collect_finished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // The message dies with the handle's removal: copy what is needed first.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi_, easy);
            auto node = running_.extract(easy);
            if (!node.empty()) {
                finish(node.mapped(), result);
            }
        }
    }

    static void finish(TransferEnded& ended, CURLcode result) {
        try {
            ended(result);
        } catch (...) {
            // One transfer's callback must not end the loop that serves all the others.
        }
    }

    CURLM* multi_ = nullptr;
    int epoll_ = -1;
    int wake_ = -1;
    std::optional<Clock::time_point> deadline_;
    std::unordered_map<CURL*, TransferEnded> running_;

    std::mutex mutex_;
    std::vector<std::pair<CURL*, TransferEnded>> incoming_;
};

} // namespace

void start_transfer(CURL* easy, TransferEnded ended) {
    TransferLoop* loop = nullptr;
    try {
        loop = &TransferLoop::next();
    } catch (...) {
        ended(CURLE_FAILED_INIT);
        return;
    }
    loop->add(easy, std::move(ended));
}

} // namespace tw
