#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "link_click_script.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The page script runs in jsdom from the front end's toolchain; without node or jsdom there is
// nothing to run it in, and the desktop end-to-end suite still covers it.
TEST(LinkClickScript, HandsNewWindowLinksToTheOpener) {
    const fs::path here = fs::path(__FILE__).parent_path();
    const fs::path modules = here / "../../frontend/node_modules";
    if (std::system("command -v node >/dev/null 2>&1") != 0 || !fs::exists(modules / "jsdom"))
        GTEST_SKIP() << "node or jsdom is not installed";

    std::string tmpl = (fs::temp_directory_path() / "tw-link-script-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path folder = tmpl;
    const fs::path script = folder / "script.js";
    std::ofstream(script) << link_click_script();

    std::string command = "node '" + (here / "link_click_script_check.cjs").string() + "' '" +
                          script.string() + "' '" + fs::weakly_canonical(modules).string() +
                          "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    fs::remove_all(folder);

    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("ok   plain click, _blank, https"), std::string::npos) << output;
}

} // namespace
} // namespace tw
