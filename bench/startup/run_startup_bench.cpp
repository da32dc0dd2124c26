// Cold start of the desktop program against a bare WebKitGTK window over the same page: from exec
// to the page's first call reaching the scheme handler. Runs both under an Xvfb of its own, each
// process with a fresh home, and prints the ratio of the medians (target <= 1.1).
//
//   tomeweave-startup-bench <tomeweave> <bare-window> <startup-probe.so> [repetitions]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

long long monotonic_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Starts the child in a process group of its own, so that stopping it stops what it started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int keep_fd = -1) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    for (const auto& e : env)
        putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (keep_fd >= 0 && keep_fd != 3) {
        dup2(keep_fd, 3);
        close(keep_fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

void stop_group(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL); // stragglers of the group
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Display {
    pid_t pid;
    std::string name;
};

std::optional<Display> start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    pid_t pid = spawn(
        {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        stop_group(pid);
        return std::nullopt;
    }
    return Display{pid, ":" + number};
}

// Milliseconds from exec to the first page call, or nothing when none came in time.
std::optional<double> one_start(const std::string& program, const std::string& probe,
                                const std::string& display, const fs::path& scratch) {
    fs::path home = scratch / ("home-" + std::to_string(monotonic_ns()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    fs::path mark = home / "first-call";
    std::vector<std::string> env = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
        "DISPLAY=" + display,
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "GTK_A11Y=none",
        "NO_AT_BRIDGE=1",
        "LD_PRELOAD=" + probe,
        "TOMEWEAVE_STARTUP_PROBE=" + mark.string(),
    };
    long long start = monotonic_ns();
    pid_t pid = spawn({program}, env);
    std::optional<double> elapsed;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline;) {
        std::ifstream in(mark);
        long long at = 0;
        if (in >> at) {
            elapsed = double(at - start) / 1e6;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(2ms);
    }
    stop_group(pid);
    std::error_code ec;
    fs::remove_all(home, ec);
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <tomeweave> <bare-window> <startup-probe.so> [repetitions]\n",
                     argv[0]);
        return 2;
    }
    const std::string programs[2] = {fs::absolute(argv[1]), fs::absolute(argv[2])};
    const std::string probe = fs::absolute(argv[3]);
    const int repetitions = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;

    auto display = start_xvfb();
    if (!display) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    fs::path scratch =
        fs::temp_directory_path() / ("tomeweave-startup-" + std::to_string(getpid()));
    fs::create_directories(scratch);

    // One start of each first, so that both find the libraries in the page cache.
    for (const auto& program : programs)
        one_start(program, probe, display->name, scratch);

    std::vector<double> times[2];
    bool failed = false;
    for (int r = 0; r < repetitions && !failed; ++r) {
        // Alternate the order so that neither always runs right after the other.
        for (int k = 0; k < 2; ++k) {
            int i = (r + k) % 2;
            auto ms = one_start(programs[i], probe, display->name, scratch);
            if (!ms) {
                std::fprintf(stderr, "%s: no page call within 30 s\n", programs[i].c_str());
                failed = true;
                break;
            }
            times[i].push_back(*ms);
        }
    }
    stop_group(display->pid);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (failed)
        return 1;

    const char* names[2] = {"tomeweave", "bare WebKitGTK window"};
    for (int i = 0; i < 2; ++i) {
        std::printf("%-22s", names[i]);
        for (double t : times[i])
            std::printf(" %7.1f", t);
        std::printf("   median %7.1f ms\n", median(times[i]));
    }
    double ratio = median(times[0]) / median(times[1]);
    std::printf("start-up to first page call, tomeweave / bare: %.3f (target <= 1.1) %s\n", ratio,
                ratio <= 1.1 ? "ok" : "ABOVE TARGET");
    return 0;
}
