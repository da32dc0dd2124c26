#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// Glob over labels and URLs: the whole text must match, with case; "*" is any run of characters
// ("/" included), "?" any one character, "[...]" a class ("[!...]" negated, "a-z" ranges). An
// unclosed "[" is a literal. Matching takes at most pattern x text steps.
bool match_text_glob(std::string_view pattern, std::string_view text);

namespace glob_detail {
// One piece of a wildcard pattern, made once when the pattern is parsed.
struct Token {
    enum class Kind { literal, any, star, cls };
    explicit Token(Kind k, char32_t c = 0) : kind(k), ch(c) {}
    Kind kind;
    char32_t ch;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};
} // namespace glob_detail

// One folder level of a path pattern.
struct PathGlobComponent {
    enum class Kind {
        root,      // the leading "/" of an absolute pattern
        literal,   // a folder name taken as written (a substituted folder); no wildcards
        glob,      // a name with "*", "?" or "[...]" wildcards
        recursive, // "**": any number of folder levels, none included
    };
    Kind kind = Kind::glob;
    std::string text;
    std::vector<glob_detail::Token> tokens; // for Kind::glob
};

// A path pattern split into folder levels, made once and matched many times.
class PathGlob {
public:
    // A whole pattern as written, e.g. "/home/a/Documents/**".
    static PathGlob parse(std::string_view pattern);
    // A pattern whose leading folder is taken literally (its "*" or "[" are plain characters)
    // followed by the pattern text rest (may be empty).
    static PathGlob with_literal_prefix(std::string_view folder, std::string_view rest);

    // Path matching: with case, as Linux file systems tell "Documents" from "documents";
    // wildcards never match "/" or "\", a leading dot is nothing special. The path is split on
    // "/".
    bool matches(std::string_view path) const;

    const std::vector<PathGlobComponent>& components() const { return components_; }

private:
    void append(std::string_view text, bool literal);
    std::vector<PathGlobComponent> components_;
};

// Shorthand for a one-off match of a whole path pattern.
bool match_path_glob(std::string_view pattern, std::string_view path);

} // namespace tw
