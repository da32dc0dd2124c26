/*
 * Scans HTML once, left to right, for the bodies of script elements without building a tree.
 * Comments, declarations, end tags and processing instructions are skipped, and attributes are
 * stepped over with quote awareness. The contents of raw-text elements are jumped past up to their
 * end tag, so script-like text inside them is not counted. Results are views into the input and
 * last only as long as its storage.
 */
#include "html_scripts.hpp"

#include <string>

namespace tw::asset_table {

namespace {

// ASCII-only helpers, so bytes of multibyte UTF-8 characters are never letters or blanks here.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Where the end tag "</name" (followed by a blank, "/" or ">") starts, or the end of the text.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    // Tries each "</" in turn. For the name "script", "</scripts>" is rejected because 's' follows
    // the name, while "</SCRIPT >" matches. With no match, the element runs to the end of the
    // text.
    for (std::size_t i = html.find("</", from); i != std::string_view::npos;
         i = html.find("</", i + 1)) {
        std::size_t after = i + 2 + name.size();
        if (after <= html.size() && same_ignoring_case(html.substr(i + 2, name.size()), name) &&
            (after == html.size() || is_space(html[after]) || html[after] == '/' ||
             html[after] == '>'))
            return i;
    }
    return html.size();
}

// Just past the ">" that closes the tag starting at `from`; quoted attribute values may hold ">".
std::size_t skip_tag(std::string_view html, std::size_t from) {
    // last is the previous non-blank character, so only a quote after "=" (blanks allowed) opens a
    // value. In a="x>y", the ">" is skipped, while a stray quote elsewhere counts as text. An
    // unclosed quote runs to the end.
    char last = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        char c = html[i];
        if (c == '>')
            return i + 1;
        if ((c == '"' || c == '\'') && last == '=') {
            std::size_t close = html.find(c, i + 1);
            if (close == std::string_view::npos)
                return html.size();
            i = close;
            last = c;
            continue;
        }
        if (!is_space(c))
            last = c;
    }
    return html.size();
}

// Elements whose content is text up to their end tag, so a script tag inside them is not an
// element.
bool is_raw_text(std::string_view name) {
    for (std::string_view raw :
         {"style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"})
        if (same_ignoring_case(name, raw))
            return true;
    return false;
}

} // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            std::size_t end = html.find("-->", i + 2); // "<!-->" is a whole comment
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        // Markup starting with "<!", "</" or "<?" is skipped to its closing ">" and never opens an
        // element.
        if (i + 1 < html.size() &&
            (html[i + 1] == '!' || html[i + 1] == '/' || html[i + 1] == '?')) {
            i = skip_tag(html, i + 1);
            continue;
        }
        // A "<" not followed by an ASCII letter, as in "a < b" or at the very end, is plain text.
        if (i + 1 >= html.size() || !is_letter(html[i + 1])) {
            ++i;
            continue;
        }
        std::size_t name_end = i + 1;
        while (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '/' &&
               html[name_end] != '>')
            ++name_end;
        std::string_view name = html.substr(i + 1, name_end - i - 1);
        std::size_t content = skip_tag(html, name_end);
        if (same_ignoring_case(name, "script")) {
            std::size_t end = find_end_tag(html, content, "script");
            // An empty script, such as one with only a src attribute, adds nothing.
            if (end > content)
                scripts.push_back(html.substr(content, end - content));
            // Scanning resumes past the end tag's ">". An unclosed script takes the rest of the
            // text.
            i = skip_tag(html, end);
        } else if (same_ignoring_case(name, "plaintext")) {
            // plaintext has no end tag, so nothing after it can be a script.
            break;
        } else if (is_raw_text(name)) {
            i = skip_tag(html, find_end_tag(html, content, name));
        } else {
            // Other elements skip only their start tag, so scripts nested inside them are still
            // found.
            i = content;
        }
    }
    return scripts;
}

} // namespace tw::asset_table
