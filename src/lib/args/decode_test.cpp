/*
 * Pins every decoder's exact outcome in one parameterized table. Each Case pairs a decoder wrapper
 * with JSON text, or with a generator for very large inputs, and the expected line; the single
 * test parses the input and compares. Successes render through the show overloads as "ok " plus a
 * compact form of the record, failures as the bare message, so both kinds of expectation sit in
 * one string column. The ExportArgs wrapper also runs the moving overload on a copy and reports
 * both outcomes when they differ.
 */
#include "decode.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_copy.hpp"

namespace tw {
namespace {

// Every decoder's outcome as one line of text, so that one table covers messages and records:
// a failure is its message, a record a compact rendering of what it holds.
using Decoder = std::function<std::string(const Json&)>;

// Depth is counted along first elements only and without recursion, so it stays cheap for the
// 200000-bracket case; [[[]]] gives 2, since the innermost array is empty and stops the walk.
std::size_t nesting_depth(const Json& value) {
    std::size_t depth = 0;
    for (const Json* v = &value; v->is_array() && !v->empty(); v = &v->front())
        ++depth;
    return depth;
}

// An item renders as {title|content|flag} with its texts inserted verbatim, so an escaped newline
// in the JSON appears as a real newline in the expected line.
std::string show(const BookItem& item) {
    return "{" + item.title + "|" + item.content + "|" +
           (item.suppress_heading ? "true" : "false") + "}";
}

// Lists of more than three items shrink to their count and both ends, as in "100000 items
// {t0|<p/>|false}..{t99999|<p/>|false}"; three or fewer are listed in full inside brackets.
std::string show(const std::vector<BookItem>& items) {
    if (items.size() > 3)
        return std::to_string(items.size()) + " items " + show(items.front()) + ".." +
               show(items.back());
    std::string out = "[";
    for (const auto& item : items)
        out += show(item);
    return out + "]";
}

// The three lists appear in record order, each rendered by the list overload, e.g. "front=[]
// body=[{t|c|false}] back=[]".
std::string show(const BookStructure& s) {
    return "front=" + show(s.front) + " body=" + show(s.body) + " back=" + show(s.back);
}

std::string show(const ExportArgs& a) {
    // The settings of the deep-nesting case are too deep for nlohmann's recursive dump.
    const std::size_t depth = nesting_depth(a.settings);
    // With the 200000-bracket input the depth is 199999, giving "nested 199999 deep"; shallower
    // settings use dump's compact form, such as [1,{}] or null.
    const std::string settings =
        depth > 64 ? "nested " + std::to_string(depth) + " deep" : a.settings.dump();
    // Fields appear in a fixed order of their own, with path before settings and the structure
    // last, so expected lines follow this order rather than the record's.
    return "title=" + a.title + " author=" + a.author + " path=" + a.path +
           " settings=" + settings + " " + show(a.structure);
}

std::string show(const SubscribeArgs& a) {
    return "email=" + a.email;
}

// The function pointer's type fixes Record, so each record type needs a show overload; for the
// overloaded deserialize_export_args only the const-reference version matches this parameter type.
template <class Record> Decoder decoder(Result<Record> (*decode)(const Json&)) {
    return [decode](const Json& value) {
        auto result = decode(value);
        // Only successes get the "ok " prefix, which keeps a record's rendering from ever
        // equalling an error message.
        return result ? "ok " + show(result.value()) : result.error();
    };
}

// Both ways of decoding ExportArgs must agree: from a value kept by the caller and from one
// handed over (whose settings are moved, not copied).
const Decoder export_args = [](const Json& value) {
    // The kept result is taken first; copy_json then makes a separate value that the rvalue
    // overload may empty and overwrite with null without touching the test's input.
    const std::string kept = decoder(&deserialize_export_args)(value);
    auto moved = deserialize_export_args(copy_json(value));
    const std::string from_moved = moved ? "ok " + show(moved.value()) : moved.error();
    // When both agree the expectation sees one ordinary line, while any divergence shows both
    // labelled results and fails the comparison.
    return from_moved == kept ? kept : "kept: " + kept + " / moved: " + from_moved;
};
const Decoder structure = decoder(&deserialize_book_structure);
const Decoder item_list = decoder(&deserialize_item_list);
const Decoder book_item = decoder(&deserialize_book_item);
const Decoder subscribe = decoder(&deserialize_subscribe_args);

// An ExportArgs object with every field valid, for cases that change one of them.
std::string export_object(const std::string& title_member, const std::string& extra = "") {
    return "{" + title_member +
           R"("author":"A","structure":{"front":[],"body":[],"back":[]},"path":"/b.epub",)" +
           R"("settings":null)" + extra + "}";
}

// Items are numbered t0 to t(n-1) with the same content, so the first and last shown in a list
// summary reveal the count.
std::string long_list(std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? "," : "") + std::string(R"({"title":"t)") + std::to_string(i) +
               R"(","content":"<p/>"})";
    return out + "]";
}

// One row of the table; name also becomes the gtest test name.
struct Case {
    std::string name;
    Decoder decode;
    std::string json; // as the page sends it; parsed the way the transport parses request bodies
    std::string expected;
    // When set it replaces json; the empty default lets every short case stay a plain four-member
    // initializer.
    std::function<std::string()> make_json = {}; // for inputs too large to keep in every copy
};

// gtest finds this overload by argument-dependent lookup and prints only the case name, not the
// decoder or a large generated input.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Expected messages keep three shapes: "invalid type: X, expected Y", "invalid length N, expected
// ..." and "missing field `f`". Arrays that are too short name the record's element count, while
// arrays that are too long say "expected fewer elements in array", as a four-element BookItem
// does.
std::vector<Case> cases() {
    return {
        // A record that is neither object nor array.
        {"ExportArgsNull", export_args, "null", "invalid type: null, expected struct ExportArgs"},
        {"ExportArgsBoolean", export_args, "true",
         "invalid type: boolean `true`, expected struct ExportArgs"},
        {"ExportArgsString", export_args, R"("book")",
         R"(invalid type: string "book", expected struct ExportArgs)"},
        {"StructureFloat", structure, "1.5",
         "invalid type: floating point `1.5`, expected struct BookStructure"},
        {"ItemFalse", book_item, "false",
         "invalid type: boolean `false`, expected struct BookItem"},

        // Missing fields: the first required one in declaration order.
        {"ExportArgsEmpty", export_args, "{}", "missing field `title`"},
        {"ExportArgsNoAuthor", export_args, R"({"title":"T"})", "missing field `author`"},
        {"ExportArgsNoStructure", export_args, R"({"title":"T","author":"A"})",
         "missing field `structure`"},
        {"ExportArgsNoPath", export_args, R"({"title":"T","author":"A","structure":[[],[],[]]})",
         "missing field `path`"},
        {"ExportArgsNoSettings", export_args,
         R"({"title":"T","author":"A","structure":[[],[],[]],"path":"p"})",
         "missing field `settings`"},
        {"StructureEmpty", structure, "{}", "missing field `front`"},
        {"StructureNoBody", structure, R"({"front":[],"back":[]})", "missing field `body`"},
        {"StructureNoBack", structure, R"({"front":[],"body":[]})", "missing field `back`"},
        {"ItemEmpty", book_item, "{}", "missing field `title`"},
        {"ItemNoContent", book_item, R"({"title":"t"})", "missing field `content`"},
        {"TitleSpelledWithCapital", export_args, export_object(R"("Title":"T",)"),
         "missing field `title`"},

        // Which failure wins: keys are visited in byte order, a wrong value beats a missing field.
        {"AuthorNullBeforeTitleFive", export_args, R"({"title":5,"author":null})",
         "invalid type: null, expected a string"},
        {"WrongTitleBeatsMissingAuthor", export_args, R"({"title":5})",
         "invalid type: integer `5`, expected a string"},
        {"WrongPathBeatsMissingTitle", export_args, R"({"author":"A","path":7})",
         "invalid type: integer `7`, expected a string"},
        {"StructureFailureBeforeTitle", export_args, R"({"title":5,"structure":{"front":null}})",
         "invalid type: null, expected a sequence"},
        {"BackBeforeFront", structure, R"({"front":5,"body":[],"back":"x"})",
         R"(invalid type: string "x", expected a sequence)"},
        {"ItemsInOrderFirstFailureWins", structure,
         R"({"front":[],"body":[{"title":"a","content":5},{"content":"x"}],"back":[]})",
         "invalid type: integer `5`, expected a string"},
        {"RepeatedKeyLastStands", export_args, export_object(R"("title":"first","title":5,)"),
         "invalid type: integer `5`, expected a string"},
        {"RepeatedKeyLastStandsValid", export_args, export_object(R"("title":5,"title":"last",)"),
         "ok title=last author=A path=/b.epub settings=null front=[] body=[] back=[]"},

        // Field values.
        {"TitleNull", export_args, export_object(R"("title":null,)"),
         "invalid type: null, expected a string"},
        {"TitleSequence", export_args, export_object(R"("title":[],)"),
         "invalid type: sequence, expected a string"},
        {"TitleMap", export_args, export_object(R"("title":{},)"),
         "invalid type: map, expected a string"},
        {"TitleBoolean", export_args, export_object(R"("title":false,)"),
         "invalid type: boolean `false`, expected a string"},
        {"EmptyTextsKept", export_args, export_object(R"("title":"",)"),
         "ok title= author=A path=/b.epub settings=null front=[] body=[] back=[]"},
        {"SettingsNumber", export_args,
         R"({"title":"T","author":"A","structure":[[],[],[]],"path":"p","settings":3})",
         "ok title=T author=A path=p settings=3 front=[] body=[] back=[]"},
        {"SettingsArray", export_args,
         R"({"title":"T","author":"A","structure":[[],[],[]],"path":"p","settings":[1,{}]})",
         "ok title=T author=A path=p settings=[1,{}] front=[] body=[] back=[]"},
        {"SettingsKeptWhole", export_args,
         R"({"title":"T","author":"A","structure":[[],[],[]],"path":"p",)"
         R"("settings":{"chapterHeadingStyle":"x","epub":{"coverImage":{"bytes":[1,2]}}}})",
         R"(ok title=T author=A path=p settings={"chapterHeadingStyle":"x","epub":)"
         R"({"coverImage":{"bytes":[1,2]}}} front=[] body=[] back=[])"},
        {"SettingsNestedVeryDeep", export_args, "",
         "ok title=T author=A path=p settings=nested 199999 deep front=[] body=[] back=[]",
         [] {
             // 200000 opening brackets followed by as many closing ones make settings whose
             // innermost array is empty, so the rendered depth is 199999; every other field is
             // valid and structure uses its array form.
             return R"({"title":"T","author":"A","structure":[[],[],[]],"path":"p","settings":)" +
                    std::string(200000, '[') + std::string(200000, ']') + "}";
         }},
        {"OtherKeysIgnored", export_args,
         export_object(R"("title":"T",)", R"(,"subtitle":{"a":1},"x":[null],"y":null)"),
         "ok title=T author=A path=/b.epub settings=null front=[] body=[] back=[]"},
        {"TextsTakenUnchanged", book_item, R"({"title":"  <b>&amp; ","content":"<p>x</p>\n"})",
         "ok {  <b>&amp; |<p>x</p>\n|false}"},
        {"SuppressHeadingNull", book_item, R"({"title":"t","content":"c","suppressHeading":null})",
         "invalid type: null, expected a boolean"},
        {"SuppressHeadingStringTrue", book_item,
         R"({"title":"t","content":"c","suppressHeading":"true"})",
         R"(invalid type: string "true", expected a boolean)"},
        {"SuppressHeadingOne", book_item, R"({"title":"t","content":"c","suppressHeading":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"SuppressHeadingTrue", book_item, R"({"title":"t","content":"c","suppressHeading":true})",
         "ok {t|c|true}"},
        {"SuppressHeadingAbsent", book_item, R"({"title":"t","content":"c"})", "ok {t|c|false}"},
        {"SuppressHeadingOtherSpelling", book_item,
         R"({"title":"t","content":"c","suppress_heading":true})", "ok {t|c|false}"},
        {"ListNull", item_list, "null", "invalid type: null, expected a sequence"},
        {"ListMap", item_list, R"({"0":{"title":"t","content":"c"}})",
         "invalid type: map, expected a sequence"},
        {"ListString", item_list, R"("abc")", R"(invalid type: string "abc", expected a sequence)"},
        {"ListEmpty", item_list, "[]", "ok []"},
        {"ListKeepsOrder", item_list, R"([["a","1"],{"title":"b","content":"2"},["c","3",true]])",
         "ok [{a|1|false}{b|2|false}{c|3|true}]"},
        {"ListOfHundredThousand", item_list, "",
         "ok 100000 items {t0|<p/>|false}..{t99999|<p/>|false}", [] { return long_list(100000); }},
        {"ListFailsAtItem", item_list, R"([["a","1"],["b"]])",
         "invalid length 1, expected struct BookItem with 3 elements"},

        // Records by position.
        {"ItemTwoElements", book_item, R"(["t","c"])", "ok {t|c|false}"},
        {"ItemThreeElements", book_item, R"(["t","c",true])", "ok {t|c|true}"},
        {"ItemOneElement", book_item, R"(["t"])",
         "invalid length 1, expected struct BookItem with 3 elements"},
        {"ItemNoElements", book_item, "[]",
         "invalid length 0, expected struct BookItem with 3 elements"},
        {"ItemFourElements", book_item, R"(["t","c",true,1])",
         "invalid length 4, expected fewer elements in array"},
        {"ItemFlagNull", book_item, R"(["t","c",null])", "invalid type: null, expected a boolean"},
        {"ItemElementBeforeLength", book_item, "[5]",
         "invalid type: integer `5`, expected a string"},
        {"StructureThreeEmpty", structure, "[[],[],[]]", "ok front=[] body=[] back=[]"},
        {"StructureTwo", structure, "[[],[]]",
         "invalid length 2, expected struct BookStructure with 3 elements"},
        {"StructureFour", structure, "[[],[],[],[]]",
         "invalid length 4, expected fewer elements in array"},
        {"ExportArgsFive", export_args, R"(["T","A",[[],[["t","c"]],[]],"p",{}])",
         "ok title=T author=A path=p settings={} front=[] body=[{t|c|false}] back=[]"},
        {"ExportArgsSix", export_args, R"(["T","A",[[],[],[]],"p",{},0])",
         "invalid length 6, expected fewer elements in array"},
        {"ExportArgsFour", export_args, R"(["T","A",[[],[],[]],"p"])",
         "invalid length 4, expected struct ExportArgs with 5 elements"},
        {"ExportArgsNoElements", export_args, "[]",
         "invalid length 0, expected struct ExportArgs with 5 elements"},
        {"ExportArgsOneString", export_args, R"(["T"])",
         "invalid length 1, expected struct ExportArgs with 5 elements"},
        {"ExportArgsOneNumber", export_args, "[5]", "invalid type: integer `5`, expected a string"},

        // Numbers as nlohmann::json::parse reads them.
        {"NumberTwoPointZero", export_args, export_object(R"("title":2.0,)"),
         "invalid type: floating point `2.0`, expected a string"},
        {"NumberOneE21", export_args, export_object(R"("title":1e21,)"),
         "invalid type: floating point `1e21`, expected a string"},
        {"NumberMinusZero", export_args, export_object(R"("title":-0,)"),
         "invalid type: floating point `-0.0`, expected a string"},
        {"NumberMinusZeroFloat", export_args, export_object(R"("title":-0.0,)"),
         "invalid type: floating point `-0.0`, expected a string"},
        {"NumberZero", export_args, export_object(R"("title":0,)"),
         "invalid type: integer `0`, expected a string"},
        {"NumberLargestUnsigned", export_args, export_object(R"("title":18446744073709551615,)"),
         "invalid type: integer `18446744073709551615`, expected a string"},
        {"NumberBeyondUnsigned", export_args, export_object(R"("title":18446744073709551616,)"),
         "invalid type: floating point `1.8446744073709552e19`, expected a string"},
        {"NumberSmallestSigned", export_args, export_object(R"("title":-9223372036854775808,)"),
         "invalid type: integer `-9223372036854775808`, expected a string"},
        {"NumberBelowSigned", export_args, export_object(R"("title":-9223372036854775809,)"),
         "invalid type: floating point `-9.223372036854776e18`, expected a string"},
        {"NumberExponentWithoutFraction", export_args, export_object(R"("title":1E2,)"),
         "invalid type: floating point `100.0`, expected a string"},
        {"NumberLastPlainMagnitude", export_args, export_object(R"("title":1e15,)"),
         "invalid type: floating point `1000000000000000.0`, expected a string"},
        {"NumberFirstExponentMagnitude", export_args, export_object(R"("title":1e16,)"),
         "invalid type: floating point `1e16`, expected a string"},
        {"NumberSmallestPlain", export_args, export_object(R"("title":0.00001,)"),
         "invalid type: floating point `0.00001`, expected a string"},
        {"NumberBelowPlain", export_args, export_object(R"("title":0.000001,)"),
         "invalid type: floating point `1e-6`, expected a string"},
        {"NumberNegativeExponent", export_args, export_object(R"("title":-1.5e-7,)"),
         "invalid type: floating point `-1.5e-7`, expected a string"},
        {"NumberShortestDigits", export_args, export_object(R"("title":0.1,)"),
         "invalid type: floating point `0.1`, expected a string"},
        {"NumberManyDigits", export_args, export_object(R"("title":123456789012345678901234,)"),
         "invalid type: floating point `1.2345678901234569e23`, expected a string"},
        {"NumberFraction", export_args, export_object(R"("title":-12.375,)"),
         "invalid type: floating point `-12.375`, expected a string"},

        // Strings in messages.
        {"StringQuotesAndBackslash", subscribe, R"("a\"b\\c'd")",
         R"(invalid type: string "a\"b\\c'd", expected struct SubscribeArgs)"},
        {"StringNamedControls", subscribe, R"("\t\n\r\u0000")",
         R"(invalid type: string "\t\n\r\0", expected struct SubscribeArgs)"},
        {"StringOtherControls", subscribe, R"("\u0007\u001b\u007f\u0085")",
         R"(invalid type: string "\u{7}\u{1b}\u{7f}\u{85}", expected struct SubscribeArgs)"},
        {"StringUnprintable", subscribe, R"("\u00a0\u200b\u2028\ue000\ud83d\ude00")",
         "invalid type: string \"\\u{a0}\\u{200b}\\u{2028}\\u{e000}\xF0\x9F\x98\x80\", expected "
         "struct SubscribeArgs"},
        {"StringCombiningMarks", subscribe, R"("e\u0301\u20dd\u09be")",
         R"(invalid type: string "e\u{301}\u{20dd}\u{9be}", expected struct SubscribeArgs)"},
        {"StringOtherCharactersUnchanged", subscribe, "\"\xC3\xA9 \xE4\xB8\xAD/\xEF\xBF\xBD\"",
         "invalid type: string \"\xC3\xA9 \xE4\xB8\xAD/\xEF\xBF\xBD\", expected struct "
         "SubscribeArgs"},

        // SubscribeArgs.
        {"SubscribeObject", subscribe, R"({"email":" A@B ","name":"x","list":[1]})",
         "ok email= A@B "},
        {"SubscribeEmptyEmail", subscribe, R"({"email":""})", "ok email="},
        {"SubscribeOneString", subscribe, R"(["a@b.c"])", "ok email=a@b.c"},
        {"SubscribeNoElements", subscribe, "[]",
         "invalid length 0, expected struct SubscribeArgs with 1 element"},
        {"SubscribeTwoStrings", subscribe, R"(["a","b"])",
         "invalid length 2, expected fewer elements in array"},
        {"SubscribeTwoWithNumberFirst", subscribe, R"([5,"b"])",
         "invalid type: integer `5`, expected a string"},
        {"SubscribeEmptyObject", subscribe, "{}", "missing field `email`"},
        {"SubscribeOtherSpelling", subscribe, R"({"Email":"a@b"})", "missing field `email`"},
        {"SubscribeEmailNull", subscribe, R"({"email":null})",
         "invalid type: null, expected a string"},
        {"SubscribeEmailNumber", subscribe, R"({"email":42})",
         "invalid type: integer `42`, expected a string"},
        {"SubscribeEmailObject", subscribe, R"({"email":{}})",
         "invalid type: map, expected a string"},
        {"SubscribeNumber", subscribe, "7",
         "invalid type: integer `7`, expected struct SubscribeArgs"},
        {"SubscribeBoolean", subscribe, "true",
         "invalid type: boolean `true`, expected struct SubscribeArgs"},
        {"SubscribeNull", subscribe, "null", "invalid type: null, expected struct SubscribeArgs"},
    };
}

// Carries no state; it only binds the Case parameter type for TEST_P.
class ArgumentDecoding : public testing::TestWithParam<Case> {};

// One test body serves every row; a case fails when the decoder's line differs from expected in
// any character.
TEST_P(ArgumentDecoding, GivesTheRecordOrTheReadersMessage) {
    const Case& c = GetParam();
    // Json::parse here throws on malformed text instead of discarding it, so a broken json string
    // fails with an exception rather than a message mismatch.
    EXPECT_EQ(c.decode(Json::parse(c.make_json ? c.make_json() : c.json)), c.expected);
}

// Cases are named by Case::name, so each name must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Args, ArgumentDecoding, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace tw
