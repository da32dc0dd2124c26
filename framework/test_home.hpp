#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tw::testing {

// A temporary HOME for one test, with the XDG variables cleared (so their defaults below HOME
// apply) and everything put back afterwards.
class TempHome {
public:
    TempHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tw-home-XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
        set("HOME", home_.string());
        for (const char* v :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            unset(v);
        set("TMPDIR", (root_ / "tmp").string());
    }
    ~TempHome() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }

    // Creates the file (and its folders) with the given text.
    static void write(const std::filesystem::path& file, const std::string& text = "x") {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

private:
    void remember(const std::string& name) {
        for (const auto& s : saved_)
            if (s.first == name)
                return;
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The user "nobody", whose rights the system checks as it would an ordinary user's; root's never
// are. Only root can become it (and hand it files).
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// What fn returns when run in a child process as nobody, or a text saying why it could not run.
inline std::string as_nobody(const std::function<std::string()>& fn) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const std::string out = fn();
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(pipe_fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                ::_exit(3);
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child as nobody ended with status " + std::to_string(status);
    return out;
}

} // namespace tw::testing
