#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

} // namespace tw::testing
