/*
 * Implements the text and path glob matchers. Both decode UTF-8 into code points, turn a pattern
 * into tokens, and run a set-of-states simulation. Each state is a position in the token list, and
 * a star both keeps its state and passes it on. The text either leaves no live state or ends with
 * the final position live. PathGlob does the same one level up: the path is split on "/", each
 * pattern level becomes a root, literal, glob or recursive component, and glob components match
 * one level with wildcards barred from "/" and "\".
 */
#include "glob.hpp"

#include <cstdint>

namespace tw {
namespace {

// Characters are matched as Unicode code points so that "?" stands for one character, not one
// byte of it. A byte that does not start valid UTF-8 becomes a unit of its own above U+10FFFF, so
// it matches only itself.
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = p[i];
        // The length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4. A continuation byte or any other lead gives 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // cp starts with the payload bits of the lead byte; for len 0 it is never used.
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text is invalid too, so a lone 0xC3 at the end
        // becomes the unit 0x110000 + 0xC3.
        bool ok = len > 0 && i + len <= n;
        // For example, "é" as bytes C3 A9: cp starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9,
        // which passes the 0x80 minimum for two bytes.
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0x110000 + b);
            // Only the lead byte is skipped, so the bytes after it are decoded afresh, and a stray
            // continuation byte becomes a unit of its own.
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

bool is_separator(char32_t c) {
    return c == '/' || c == '\\';
}

struct Options {
    bool literal_separator = false; // wildcards never match "/" or "\"
};

using glob_detail::Token;

// Every character other than "*", "?" and "[" is a literal. There is no escape character, so a
// backslash is a literal too.
std::vector<Token> tokenize(const std::vector<char32_t>& p) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '*') {
            // Runs of stars mean the same as one; keeping one keeps the state set small.
            if (tokens.empty() || tokens.back().kind != Token::Kind::star)
                tokens.emplace_back(Token::Kind::star);
        } else if (c == '?') {
            tokens.emplace_back(Token::Kind::any);
        } else if (c == '[') {
            std::size_t j = i + 1;
            Token t(Token::Kind::cls);
            // Only "!" right after "[" negates the class; any other first character is a member.
            if (j < p.size() && p[j] == '!') {
                t.negated = true;
                ++j;
            }
            bool first = true;
            bool closed = false;
            while (j < p.size()) {
                // A "]" directly after "[" or "[!" is a member, not the end, as in "[]]".
                if (p[j] == ']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                char32_t lo = p[j];
                // A "-" forms a range unless it is followed by the closing "]", so "[a-]" holds
                // "a" and "-". Reversed ends are swapped, so "[z-a]" equals "[a-z]".
                if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                    char32_t hi = p[j + 2];
                    t.ranges.emplace_back(lo <= hi ? lo : hi, lo <= hi ? hi : lo);
                    j += 3;
                } else {
                    t.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            if (closed) {
                tokens.push_back(std::move(t));
                i = j;
            } else {
                tokens.emplace_back(Token::Kind::literal, U'[');
            }
        } else {
            tokens.emplace_back(Token::Kind::literal, c);
        }
    }
    return tokens;
}

bool in_ranges(const Token& t, char32_t c) {
    for (auto [lo, hi] : t.ranges)
        if (c >= lo && c <= hi)
            return true;
    return false;
}

// A star and "?" accept the same single character here; they differ only in run, where a star
// keeps its state.
bool token_matches(const Token& t, char32_t c, const Options& o) {
    switch (t.kind) {
    case Token::Kind::literal:
        return t.ch == c;
    case Token::Kind::any:
    case Token::Kind::star:
        return !(o.literal_separator && is_separator(c));
    case Token::Kind::cls: {
        if (o.literal_separator && is_separator(c))
            return false;
        // The != flips the range test for a negated class.
        return in_ranges(t, c) != t.negated;
    }
    }
    return false;
}

// A set-of-states run over the tokens: pattern x text steps whatever the pattern, so no input can
// make it backtrack without end.
bool run(const std::vector<Token>& tokens, const std::vector<char32_t>& text, const Options& o) {
    const std::size_t n = tokens.size();
    // cur[i] is set when the first i tokens can have consumed the text read so far; cur[n] means
    // the whole pattern has.
    std::vector<char> cur(n + 1, 0), next(n + 1, 0);
    // A star may match nothing, so its live state also enables the next position. One ascending
    // pass is enough, because a state set at i + 1 is seen when i + 1 is visited.
    auto close = [&](std::vector<char>& s) {
        for (std::size_t i = 0; i < n; ++i)
            if (s[i] && tokens[i].kind == Token::Kind::star)
                s[i + 1] = 1;
    };
    cur[0] = 1;
    close(cur);
    for (char32_t c : text) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!cur[i] || !token_matches(tokens[i], c, o))
                continue;
            if (tokens[i].kind == Token::Kind::star)
                next[i] = 1;
            else
                next[i + 1] = 1;
            any = true;
        }
        // Once no state is live, none can return, so the match ends early.
        if (!any)
            return false;
        close(next);
        cur.swap(next);
    }
    return cur[n] != 0;
}

// A literal component compares bytes exactly; only glob components go through run, with wildcards
// kept from separators.
bool match_component(const PathGlobComponent& pc, std::string_view name,
                     const std::vector<char32_t>& decoded) {
    if (pc.kind == PathGlobComponent::Kind::literal)
        return pc.text == name;
    return run(pc.tokens, decoded, Options{true});
}

struct PathPart {
    bool root = false;
    std::string_view name;
};

// A leading "/" gives a root part. Empty names from doubled or trailing slashes and "." names are
// dropped, so "/d//app/" gives root, "d", "app"; ".." stays as a name.
std::vector<PathPart> split_path(std::string_view path) {
    std::vector<PathPart> parts;
    if (!path.empty() && path.front() == '/')
        parts.push_back({true, {}});
    std::size_t i = 0;
    // i <= size makes the last name, after the final "/", get read as well; the loop ends once i
    // passes the end.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view name = path.substr(i, j - i);
        if (!name.empty() && name != ".")
            parts.push_back({false, name});
        i = j + 1;
    }
    return parts;
}

} // namespace

// Default options: wildcards here may match "/" and "\".
bool match_text_glob(std::string_view pattern, std::string_view text) {
    return run(tokenize(decode(pattern)), decode(text), Options{});
}

// In a literal append, every name is a literal component, even "**" or names holding "*" or "[".
// Otherwise, a name of exactly "**" is recursive, one holding "*", "?" or "[" is a glob, and any
// other name is a literal.
void PathGlob::append(std::string_view text, bool literal) {
    for (const PathPart& part : split_path(text)) {
        if (part.root) {
            // A root in the middle (a "rest" beginning with "/") is only a separator.
            if (components_.empty())
                components_.push_back({PathGlobComponent::Kind::root, {}, {}});
            continue;
        }
        PathGlobComponent::Kind kind = PathGlobComponent::Kind::glob;
        if (literal)
            kind = PathGlobComponent::Kind::literal;
        else if (part.name == "**")
            kind = PathGlobComponent::Kind::recursive;
        else if (part.name.find_first_of("*?[") == std::string_view::npos)
            kind = PathGlobComponent::Kind::literal;
        // Each component keeps its text; literal components are compared by that text, and only
        // glob components carry tokens.
        PathGlobComponent c{kind, std::string(part.name), {}};
        if (kind == PathGlobComponent::Kind::glob)
            c.tokens = tokenize(decode(part.name));
        components_.push_back(std::move(c));
    }
}

PathGlob PathGlob::parse(std::string_view pattern) {
    PathGlob g;
    g.append(pattern, false);
    return g;
}

PathGlob PathGlob::with_literal_prefix(std::string_view folder, std::string_view rest) {
    PathGlob g;
    g.append(folder, true);
    g.append(rest, false);
    return g;
}

bool PathGlob::matches(std::string_view path) const {
    // Same set-of-states run as for characters, one level up: "**" stays put on any folder level.
    const std::vector<PathPart> parts = split_path(path);
    // Each name is decoded once, up front, since every live glob component on a level reads the
    // same decoded text.
    std::vector<std::vector<char32_t>> decoded;
    decoded.reserve(parts.size());
    for (const PathPart& part : parts)
        decoded.push_back(decode(part.name));
    const std::size_t n = components_.size();
    std::vector<char> cur(n + 1, 0), next(n + 1, 0);
    auto close = [&](std::vector<char>& s) {
        for (std::size_t i = 0; i < n; ++i)
            if (s[i] && components_[i].kind == PathGlobComponent::Kind::recursive)
                s[i + 1] = 1;
    };
    cur[0] = 1;
    close(cur);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PathPart& part = parts[k];
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!cur[i])
                continue;
            const PathGlobComponent& pc = components_[i];
            if (pc.kind == PathGlobComponent::Kind::recursive) {
                next[i] = 1;
                any = true;
                continue;
            }
            bool hit = part.root ? pc.kind == PathGlobComponent::Kind::root
                                 : pc.kind != PathGlobComponent::Kind::root &&
                                       match_component(pc, part.name, decoded[k]);
            if (hit) {
                next[i + 1] = 1;
                any = true;
            }
        }
        if (!any)
            return false;
        close(next);
        cur.swap(next);
    }
    return cur[n] != 0;
}

bool match_path_glob(std::string_view pattern, std::string_view path) {
    return PathGlob::parse(pattern).matches(path);
}

} // namespace tw
