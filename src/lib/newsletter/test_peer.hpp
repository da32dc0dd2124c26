/*
 * Starts a Python peer process with a JSON script, reads its one-line JSON ready message for the
 * two ports and the CA path, and later reads what it received from a request log in its temporary
 * folder. The constructor writes the script, spawns the process with stdout on a pipe and waits
 * for that line; the destructor sends SIGTERM, reaps the process and deletes the folder.
 * RecordedRequest is one logged request with header lookup that ignores case, and refused_host
 * gives a loopback port with no listener.
 */
#pragma once

// Test and benchmark support only: runs test_peer.py, a scripted HTTPS stand-in for the
// mailing-list service on loopback, with a throwaway CA made when it starts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// Passed to posix_spawn so the peer inherits the test's environment, including any variables
// already removed.
extern char** environ;

namespace tw::testing {

// One line of the request log; headers keep their order and their duplicates, which is why
// header() returns a vector.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Every value of the header, its name compared without case.
    std::vector<std::string> header(std::string_view name) const {
        std::vector<std::string> values;
        for (const auto& [n, v] : headers) {
            if (n.size() == name.size() &&
                std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                values.push_back(v);
            }
        }
        return values;
    }
};

class NewsletterPeer {
public:
    // script: e-mail address (or prefix ending in "*") -> how to answer; see test_peer.py.
    explicit NewsletterPeer(const nlohmann::json& script) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tw-newsletter-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the test peer");
        }
        folder_ = pattern;
        // The temporary stream is flushed and closed at the end of this statement, before the peer
        // starts and reads the file.
        std::ofstream(folder_ / "script.json") << script.dump();

        int out[2];
        if (pipe(out) != 0) {
            throw std::runtime_error("cannot make a pipe for the test peer");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only stdout goes to the pipe. Closing the read end in the child and the write end here
        // lets read_line see end of file if the peer exits without writing.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script_path =
            (std::filesystem::path(__FILE__).parent_path() / "test_peer.py").string();
        const std::string folder = folder_.string();
        const std::string script_file = (folder_ / "script.json").string();
        const char* argv[] = {"/usr/bin/python3", script_path.c_str(), folder.c_str(),
                              script_file.c_str(), nullptr};
        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start the test peer");
        }
        const std::string line = read_line(out[0]);
        close(out[0]);
        // Parsing without exceptions gives a discarded value on bad input, which is not an object,
        // so a timeout, an early exit or an error line all stop the child and throw with whatever
        // was read.
        const auto ready = nlohmann::json::parse(line, nullptr, false);
        if (!ready.is_object()) {
            stop();
            throw std::runtime_error("the test peer did not start: " + line);
        }
        port_ = ready.at("port").get<int>();
        wrong_host_port_ = ready.at("wrong_host_port").get<int>();
        ca_file_ = ready.at("ca").get<std::string>();
    }

    ~NewsletterPeer() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    NewsletterPeer(const NewsletterPeer&) = delete;
    NewsletterPeer& operator=(const NewsletterPeer&) = delete;

    // Serves a certificate for 127.0.0.1 signed by ca_file().
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // Serves a certificate for another host, signed by the same CA.
    std::string wrong_host() const { return "127.0.0.1:" + std::to_string(wrong_host_port_); }
    const std::string& ca_file() const { return ca_file_; }

    // Every request received so far, in arrival order.
    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> all;
        std::ifstream log(folder_ / "requests.jsonl");
        // The whole log is reread on each call; body_hex is decoded two digits at a time, and a
        // lone trailing digit is dropped.
        for (std::string line; std::getline(log, line);) {
            const auto record = nlohmann::json::parse(line);
            RecordedRequest request{record.at("method"), record.at("target"), {}, {}};
            for (const auto& header : record.at("headers")) {
                request.headers.emplace_back(header.at(0), header.at(1));
            }
            const std::string hex = record.at("body_hex");
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                request.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            all.push_back(std::move(request));
        }
        return all;
    }

private:
    static std::string read_line(int fd) {
        std::string line;
        char c = 0;
        pollfd waiting{fd, POLLIN, 0};
        // Each byte waits up to 30 seconds; a timeout, end of file or a newline ends the line,
        // which is returned without the newline.
        while (poll(&waiting, 1, 30'000) > 0 && read(fd, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // Setting pid_ to -1 keeps the destructor from signalling a process that was already
            // reaped after a failed start.
            pid_ = -1;
        }
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int wrong_host_port_ = 0;
    std::string ca_file_;
};

// A loopback address where nothing listens: a port the system handed out and took back.
inline std::string refused_host() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 makes the system choose a free port, which getsockname reports; closing
    // the socket leaves that port with no listener.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

} // namespace tw::testing
