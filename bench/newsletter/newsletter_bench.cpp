// Prints how long N subscriptions started together take, as a multiple of the peer's delay.
// Waiting together they take about one delay; one after another they would take N.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "src/lib/newsletter/subscribe.hpp"
#include "src/lib/newsletter/test_peer.hpp"

namespace {

constexpr int delay_ms = 500;

// CPU seconds this process (not the peer) has used so far.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
constexpr int rounds = 3;

// Wall time of n calls started at once, in seconds; failures counted in failed.
double run_round(int n, const tw::MailingListSettings& settings, int& failed) {
    std::mutex mutex;
    std::condition_variable all_in;
    int answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        tw::subscribe_newsletter(tw::SubscribeArgs{"bench-" + std::to_string(i) + "@example.com"},
                                 settings, [&](std::optional<std::string> answer) {
                                     std::lock_guard lock(mutex);
                                     if (answer) {
                                         ++failed;
                                         std::fprintf(stderr, "%s\n", answer->c_str());
                                     }
                                     ++answered;
                                     all_in.notify_all();
                                 });
    }
    std::unique_lock lock(mutex);
    all_in.wait(lock, [&] { return answered == n; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200;
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    tw::testing::NewsletterPeer peer(
        nlohmann::json{{"bench-*", {{"status", 201}, {"delay_ms", delay_ms}}}});
    const tw::MailingListSettings settings{peer.host(), "bench-key", peer.ca_file()};

    int failed = 0;
    run_round(1, settings, failed); // starts the transfer thread and warms the peer
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double cpu_before = process_cpu_seconds();
        const double seconds = run_round(n, settings, failed);
        const double cpu_ms_each = (process_cpu_seconds() - cpu_before) * 1000 / n;
        ratios.push_back(seconds / (delay_ms / 1000.0));
        std::printf("round %d: %d subscriptions in %.3f s, %.2f x the peer's %d ms delay "
                    "(client CPU %.2f ms per subscription)\n",
                    round + 1, n, seconds, ratios.back(), delay_ms, cpu_ms_each);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("newsletter concurrency ratio (median of %d, target <= 1.5): %.2f\n", rounds,
                ratios[rounds / 2]);
    if (failed > 0) {
        std::printf("%d subscriptions failed\n", failed);
        return 1;
    }
    return 0;
}
