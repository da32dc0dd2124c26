/*
 * Rewrites a Content-Security-Policy string so that the given hash sources are allowed. parse cuts
 * the policy at ';' and each part into blank-separated words; the first word is the directive
 * name, and parts with no words vanish. add_sources finds the first directive of the wanted name,
 * ignoring ASCII case, or appends a new one, then adds 'self' and every hash of the wanted kind
 * that the directive lacks. csp_with_hashes does this for scripts and then styles and joins the
 * directives with "; ", so extra spacing and a final ';' do not survive.
 */
#include "assets.hpp"

namespace tw {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i]))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !is_blank(text[i]))
            ++i;
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::vector<Directive> parse(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // The loop runs while start <= size so that the part after the last ';' is also seen; end + 1
    // then passes size and ends it. For "a;" (size 2) the parts are "a" and the empty remainder at
    // start 2.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos)
            end = policy.size();
        auto parts = words(policy.substr(start, end - start));
        if (!parts.empty()) {
            Directive d{std::move(parts.front()), {}};
            d.sources.assign(std::make_move_iterator(parts.begin() + 1),
                             std::make_move_iterator(parts.end()));
            directives.push_back(std::move(d));
        }
        start = end + 1;
    }
    return directives;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A–Z fold to lower case, so names compare case-insensitively in ASCII only.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A browser obeys only the first directive of a name, so the hashes go there.
Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
    for (auto& d : directives)
        if (same_name(d.name, name))
            return d;
    directives.push_back(Directive{std::string(name), {}});
    return directives.back();
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    for (const auto& s : list)
        if (s == item)
            return true;
    return false;
}

void add_sources(std::vector<Directive>& directives, std::string_view name,
                 std::span<const CspHashSource> hashes, CspHashSource::Kind kind) {
    // With no hash of this kind the policy stays as it was: no directive is created and no 'self'
    // is added.
    bool any = false;
    for (const auto& h : hashes)
        any = any || h.kind == kind;
    if (!any)
        return;
    auto& d = directive_named(directives, name);
    // A directive made here would otherwise shut out the page's own files.
    if (!contains(d.sources, "'self'"))
        d.sources.emplace_back("'self'");
    // Each hash is added once, in the order of hashes, even when it repeats or the policy already
    // lists it.
    for (const auto& h : hashes)
        if (h.kind == kind && !contains(d.sources, h.text))
            d.sources.emplace_back(h.text);
}

} // namespace

// Scripts are handled first, so when both directives are new, script-src comes before style-src.
std::string csp_with_hashes(std::string_view policy, std::span<const CspHashSource> hashes) {
    auto directives = parse(policy);
    add_sources(directives, "script-src", hashes, CspHashSource::Kind::Script);
    add_sources(directives, "style-src", hashes, CspHashSource::Kind::Style);

    std::string out;
    for (const auto& d : directives) {
        if (!out.empty())
            out += "; ";
        out += d.name;
        for (const auto& s : d.sources) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

} // namespace tw
