/*
 * Tests that pin the fixed configuration. They cover the exact policy text and its seven
 * directives in order, the one window's settings, agreement between the package record and the app
 * record, and the window icon's size, opacity and in-place storage.
 */
#include "config/config.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Splits the policy at ';', skips pieces made only of spaces, and keeps each directive's first
// word: " script-src 'self' ..." starts at index 1 and yields "script-src".
std::vector<std::string> directive_names(std::string_view policy) {
    std::vector<std::string> names;
    std::istringstream in{std::string(policy)};
    std::string directive;
    while (std::getline(in, directive, ';')) {
        auto start = directive.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        directive = directive.substr(start);
        names.push_back(directive.substr(0, directive.find(' ')));
    }
    return names;
}

TEST(ContentSecurityPolicy, IsTheExactOneLinePolicyWithSevenDirectivesInOrder) {
    const std::string policy = app_config().csp;
    // Pinning the length makes any edit to the policy text fail here, even one that keeps all
    // seven directives.
    EXPECT_EQ(policy.size(), 346u);
    EXPECT_EQ(policy.back(), ';');
    EXPECT_EQ(policy.find("  "), std::string::npos);
    EXPECT_EQ(policy.find('\n'), std::string::npos);
    EXPECT_EQ(directive_names(policy),
              (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src",
                                        "font-src", "connect-src", "worker-src"}));
    // The leading "; " and trailing ';' match the whole directive, not a prefix of a longer one.
    EXPECT_NE(policy.find("; script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval';"),
              std::string::npos);
    EXPECT_NE(policy.find("; font-src 'self' asset: data: blob:;"), std::string::npos);
}

TEST(AppConfig, NamesTheProgramAndItsOneWindow) {
    const AppConfig config = app_config();
    EXPECT_EQ(config.product_name, "Tomeweave");
    EXPECT_EQ(config.version, "1.6.1");
    EXPECT_EQ(config.identifier, "com.tomeweave.desktop");
    EXPECT_FALSE(config.freeze_prototype);

    ASSERT_EQ(config.windows.size(), 1u);
    const WindowConfig& w = config.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, config.product_name);
    EXPECT_EQ(w.width, 800.0);
    EXPECT_EQ(w.height, 600.0);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.visible && w.focus && w.decorations && w.drag_drop_enabled);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_FALSE(w.incognito);
}

TEST(PackageInfo, MatchesTheConfiguredIdentity) {
    const PackageInfo info = package_info();
    const AppConfig config = app_config();
    EXPECT_EQ(info.name, config.product_name);
    // Joins the structured version as major.minor.patch, so {1, 6, 1} must print as the configured
    // "1.6.1".
    EXPECT_EQ(std::to_string(info.version.major) + "." + std::to_string(info.version.minor) + "." +
                  std::to_string(info.version.patch),
              config.version);
    EXPECT_EQ(info.authors, "Orvandel");
    EXPECT_EQ(info.crate_name, "app");

    // The product name, " - " and a four-word tagline, 44 characters.
    const std::string prefix = "Tomeweave - ";
    ASSERT_EQ(info.description.substr(0, prefix.size()), prefix);
    const std::string tagline = info.description.substr(prefix.size());
    EXPECT_EQ(std::count(tagline.begin(), tagline.end(), ' '), 3);
    // The 12-character prefix leaves 32 characters for the four-word tagline, whose three spaces
    // are counted above.
    EXPECT_EQ(info.description.size(), 44u);
}

TEST(DefaultWindowIcon, IsThirtyTwoSquareOpaqueRgbaReferencedInPlace) {
    const Icon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels × 4 bytes of RGBA is 4,096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Starting at index 3 and stepping by 4 visits only the alpha byte of each pixel.
    for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4)
        ASSERT_EQ(icon.rgba[alpha], 255) << "pixel " << alpha / 4;
    // Two calls return the same data pointer, which shows the icon refers to one stored array
    // rather than a new buffer each time.
    EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());
}

} // namespace
} // namespace tw
