/*
 * Table-driven checks of fast_export_args against the exact decoder. Each Case builds a call text
 * from small builders and says whether the fast decoder must answer or return nothing. Where it
 * answers, the exact decoder must also accept the text and leave no difference from the fast
 * record. Where it must step aside, only the absence of a record is checked. Further tests pin
 * fields of the fast record itself, including the converted cover bytes. One more shows that
 * json_difference tells number kinds and signed zeros apart, which the differential checks depend
 * on.
 */
#include "fast_export_args.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_args_testing.hpp"

namespace tw {
namespace {

using args_testing::exact_export_args;
using args_testing::export_args_difference;
using args_testing::json_difference;

// The default structure has one front item without suppressHeading, two body items with the flag
// set each way, and an empty back. This lets the record tests check the default and both flag
// values.
const std::string kStructure =
    R"({"front":[{"title":"F","content":"<p>f</p>"}],)"
    R"("body":[{"title":"B","content":"<p>b</p>","suppressHeading":true},)"
    R"({"title":"C","content":"","suppressHeading":false}],"back":[]})";

// The settings as the export dialog sends them, without a cover.
const std::string kPageSettings =
    R"({"debug":true,"font":"Crimson Text","fontSize":12,"lineHeight":1.5,)"
    R"("pdf":{"pageSize":"a4","customPageSize":{"width":210,"height":297,"unit":"mm"},)"
    R"("pageNumbers":{"enabled":true,"position":"bottom-center","startPage":1}},)"
    R"("chapterHeadingStyle":"minimal","sceneBreakStyle":"thin-rule",)"
    R"("epub":{"coverImage":null},"docx":{},"markdown":{},"txt":{}})";

// Every argument is spliced in as raw JSON text, so a title must bring its own quotes. extra lands
// right after settings and before the closing brace, so it must begin with a comma.
std::string args_object(const std::string& title = R"("T")",
                        const std::string& structure = kStructure,
                        const std::string& settings = "null", const std::string& extra = "") {
    return R"({"title":)" + title + R"(,"author":"A","structure":)" + structure +
           R"(,"path":"/b.epub","settings":)" + settings + extra + "}";
}

// Wraps args as the one member of the call object, the shape the page sends.
std::string call(const std::string& args) {
    return R"({"args":)" + args + "}";
}

// Each with_ builder changes one spot of the page shape and keeps the rest as args_object makes
// it, so a case's name tells the one thing that varies.
std::string with_title(const std::string& title) {
    return call(args_object(title));
}

std::string with_settings(const std::string& settings) {
    return call(args_object(R"("T")", kStructure, settings));
}

// Puts the cover under settings.epub.coverImage, the one place whose bytes array the fast decoder
// converts into cover_bytes.
std::string with_cover(const std::string& cover) {
    return with_settings(R"({"chapterHeadingStyle":"x","epub":{"coverImage":)" + cover + "}}");
}

// elements is the text between the brackets, so "" gives an empty array and "1,01" reaches the
// decoders exactly as written.
std::string with_bytes(const std::string& elements) {
    return with_cover(R"({"name":"c.png","mimeType":"image/png","bytes":[)" + elements + "]}");
}

// item becomes the only body element, with front and back left empty.
std::string with_item(const std::string& item) {
    return call(args_object(R"("T")", R"({"front":[],"body":[)" + item + R"(],"back":[]})"));
}

// A picture's worth of elements, as the page writes them, with every `odd`-th one written in
// another way (which the plain run leaves to the careful one).
std::string long_bytes(std::size_t count, std::size_t odd = 0, const char* separator = ",") {
    static const char* const others[] = {" 7", "-0", "256", "1e2", "\"9\"", "0", "255 ", "[1]"};
    std::string elements;
    // A fixed linear congruential seed makes the same picture on every run. seed >> 24 keeps the
    // top 8 bits, so each plain element lies in 0..255.
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // No separator goes before the first element. With odd = 997, elements 996, 1993 and so on
        // take others[0], others[1] and so on in turn.
        elements += i ? separator : "";
        if (odd != 0 && i % odd == odd - 1)
            elements += others[(i / odd) % std::size(others)];
        else
            elements += std::to_string(seed >> 24);
    }
    return elements;
}

// depth arrays nested in one another, so nested(2) is "[[]]". The cases expect an answer at 100
// levels and a refusal at 2000.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Whether the fast decoder must answer (with the exact decoder's record) or leave the call to the
// exact decoder.
enum class Fast { answers, steps_aside };

// name also becomes the gtest test name through the generator below, so it must be unique and made
// of letters and digits.
struct Case {
    std::string name;
    std::string text;
    Fast fast;
};

// Lets gtest show a failing parameter by its name instead of its text, which can run to megabytes
// for the picture cases.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A yes case requires the fast decoder to answer and the exact decoder to agree. A no case
// requires only that the fast decoder returns nothing, so its text may still be one the exact
// decoder accepts, such as a repeated key.
std::vector<Case> cases() {
    const Fast yes = Fast::answers;
    const Fast no = Fast::steps_aside;
    return {
        // The page's shape, and what may vary within it.
        {"PageShape", with_settings(kPageSettings), yes},
        {"PageCover", with_bytes("255,216,255,0,7"), yes},
        {"BytesByTheExactRule",
         with_bytes(
             R"(255, 256, -1, 1.5, "7", 0, -0, 1e2, 2.0, -0.0, true, null, [1], {"a":1},)"
             R"( 128, 1000, 18446744073709551615, 18446744073709551616, -99999999999999999999)"),
         yes},
        {"BytesEmpty", with_bytes(""), yes},
        {"BytesOfAPicture", with_bytes(long_bytes(300000)), yes},
        {"BytesOfAPictureWithOddElements", with_bytes(long_bytes(300000, 997)), yes},
        {"BytesOfAPictureWithSpaces", with_bytes(long_bytes(300000, 0, ", ")), yes},

        {"BytesNotAnArray", with_cover(R"({"mimeType":"image/png","bytes":"AAEC"})"), yes},
        {"BytesOutsideTheCover", with_settings(R"({"bytes":[1,2],"epub":{"bytes":[3]}})"), yes},
        {"CoverNull", with_cover("null"), yes},
        {"SettingsNumbers",
         with_settings(R"({"a":0,"b":-0,"c":1,"d":-1,"e":18446744073709551615,)"
                       R"("f":-9223372036854775808,"g":9223372036854775808,"h":1.5,"i":-0.0,)"
                       R"("j":1e2,"k":1E-2,"l":2.0,"m":0.1,"n":1.7976931348623157e308,)"
                       R"("o":5e-324,"p":-12.375,"q":123456789012345678901234.5,"r":0e0})"),
         yes},
        {"SettingsKinds",
         with_settings(R"({"x":[1,[2,{"y":null}],"s",true,false],"o":{},"e":[],"":""})"), yes},
        {"SettingsNotAnObject", with_settings("[5,\"minimal\"]"), yes},
        {"SettingsString", with_settings(R"("minimal")"), yes},
        {"SettingsModeratelyDeep", with_settings(nested(100)), yes},
        {"Whitespace",
         " \t\n\r{ \"args\" :\r\n{\"title\"\t: \"T\" , \"author\":\"A\",\"structure\": { \"front\" "
         ": [ ] ,\n\"body\" : [ { \"title\" : \"t\" , \"content\" : \"c\" , \"suppressHeading\" : "
         "true } ] , \"back\":[]} ,\"path\":\"p\" , \"settings\" : { \"epub\" : { \"coverImage\" : "
         "{ \"bytes\" : [ 1 , 2 ,\n3 ] } } } } }\n\t ",
         yes},
        {"Escapes", with_title(R"("\"\\\/\b\f\n\r\t\u00e9\u00E9\ud83d\ude00\u0000\u20ac x")"), yes},
        {"EscapedKeys",
         call(R"({"ti\u0074le":"T","author":"A","structure":)" + kStructure +
              R"(,"\u0070ath":"p","settings":{"\u0065pub":{"coverImage":)"
              R"({"bytes":[9]}}}})"),
         yes},
        {"RawUtf8",
         with_item("{\"title\":\"\xC3\xA9\",\"content\":\"\xE4\xB8\xAD \xF0\x9F\x98\x80 "
                   "\x7F\"}"),
         yes},
        {"OtherKeysIgnored",
         R"({"before":{"args":1},"args":)" +
             args_object(R"("T")",
                         R"({"x":[{"y":1}],"front":[{"title":"t","content":"c","Title":5,)"
                         R"("suppress_heading":true,"n":[null,{}]}],"body":[],"back":[],"x":2})",
                         "null", R"(,"subtitle":{"a":[1,"b"]},"subtitle":null,"x":-1.5e3)") +
             R"(,"after":[true,false,null,"s",0]})",
         yes},
        {"KeysInAnyOrder",
         call(R"({"settings":{},"path":"p","structure":{"back":[],"body":[],"front":[]},)"
              R"("author":"A","title":"T"})"),
         yes},
        {"SuppressHeadingAbsent", with_item(R"({"content":"c","title":"t"})"), yes},

        // A key given twice: which one stands is the exact decoder's to say.
        {"ArgsTwice", R"({"x":1,"args":)" + args_object() + R"(,"args":)" + args_object() + "}",
         no},
        {"TitleTwice", call(args_object(R"("T")", kStructure, "null", R"(,"title":"U")")), no},
        {"FrontTwice",
         call(args_object(R"("T")", R"({"front":[],"body":[],"back":[],"front":[]})")), no},
        {"ItemTitleTwice", with_item(R"({"title":"t","content":"c","title":"u"})"), no},
        {"SuppressHeadingTwice",
         with_item(R"({"title":"t","content":"c","suppressHeading":true,"suppressHeading":false})"),
         no},
        {"SettingsKeyTwice", with_settings(R"({"a":1,"a":2})"), no},
        {"CoverBytesTwice", with_cover(R"({"bytes":[1],"bytes":[2]})"), no},

        // Numbers that nlohmann does not keep as 64-bit integers or as finite doubles.
        {"UnsignedBeyond64Bits", with_settings(R"({"a":18446744073709551616})"), no},
        {"SignedBeyond64Bits", with_settings(R"({"a":-9223372036854775809})"), no},
        {"DoubleOverflow", with_settings(R"({"a":1e400})"), no},
        {"DoubleUnderflow", with_settings(R"({"a":1e-400})"), no},
        // nlohmann refuses the whole text for a number that reads as an infinite double, wherever
        // it stands.
        {"DoubleOverflowInBytes", with_bytes("1,1e400"), no},
        {"IntegerBeyondDoublesInBytes", with_bytes("1," + std::string(400, '9')), no},
        {"DoubleOverflowInOtherKey",
         call(args_object(R"("T")", kStructure, "null", R"(,"x":-1e999)")), no},

        // Another shape, or a field of the wrong type.
        {"ArgsArrayForm", call(R"(["T","A",[[],[],[]],"p",null])"), no},
        {"StructureArrayForm", call(args_object(R"("T")", "[[],[],[]]")), no},
        {"ItemArrayForm", with_item(R"(["t","c"])"), no},
        {"TitleNumber", with_title("5"), no},
        {"TitleNull", with_title("null"), no},
        {"AuthorObject",
         call(R"({"title":"T","author":{},"structure":)" + kStructure +
              R"(,"path":"p","settings":null})"),
         no},
        {"FrontNull", call(args_object(R"("T")", R"({"front":null,"body":[],"back":[]})")), no},
        {"FrontObject", call(args_object(R"("T")", R"({"front":{},"body":[],"back":[]})")), no},
        {"SuppressHeadingNull", with_item(R"({"title":"t","content":"c","suppressHeading":null})"),
         no},
        {"SuppressHeadingString",
         with_item(R"({"title":"t","content":"c","suppressHeading":"true"})"), no},
        {"ItemWithoutContent", with_item(R"({"title":"t"})"), no},
        {"ItemWithoutTitle", with_item(R"({"content":"c"})"), no},
        {"NoSettings",
         call(R"({"title":"T","author":"A","structure":)" + kStructure + R"(,"path":"p"})"), no},
        {"NoBack", call(args_object(R"("T")", R"({"front":[],"body":[]})")), no},
        {"ArgsNull", call("null"), no},
        {"NoArgs", R"({"Args":)" + args_object() + "}", no},
        {"CallArray", "[" + call(args_object()) + "]", no},
        {"CallString", R"("args")", no},

        // Nesting deeper than the page sends.
        {"SettingsNestedDeep", with_settings(nested(2000)), no},
        {"OtherKeyNestedDeep", R"({"x":)" + nested(2000) + R"(,"args":)" + args_object() + "}", no},

        // Not JSON at all.
        {"InvalidUtf8", with_title("\"\xFF\""), no},
        {"OverlongUtf8", with_title("\"\xC0\xAF\""), no},
        {"SurrogateInUtf8", with_title("\"\xED\xA0\x80\""), no},
        {"TruncatedUtf8", with_title("\"\xE4\xB8\""), no},
        {"InvalidUtf8OutsideStrings", call(args_object()) + "\xFF", no},
        {"LoneHighSurrogate", with_title(R"("\ud800")"), no},
        {"HighSurrogateThenLetter", with_title(R"("\ud800\u0041")"), no},
        {"LoneLowSurrogate", with_title(R"("\udc00")"), no},
        {"UnknownEscape", with_title(R"("\x41")"), no},
        {"ShortUnicodeEscape", with_title(R"("\u00e")"), no},
        {"UnescapedControl", with_title("\"a\x01\""), no},
        {"UnescapedLineBreak", with_title("\"a\nb\""), no},
        {"ByteOrderMark", "\xEF\xBB\xBF" + call(args_object()), no},
        {"TrailingComma", call(args_object(R"("T")", kStructure, "[1,]")), no},
        {"TrailingText", call(args_object()) + " x", no},
        {"TwoValues", call(args_object()) + call(args_object()), no},
        {"SingleQuotes", with_title("'T'"), no},
        {"Comment", with_settings("/* c */ null"), no},
        {"NaN", with_settings("NaN"), no},
        {"LeadingZero", with_settings("01"), no},
        {"LeadingZeroInBytes", with_bytes("1,01"), no},
        {"PointWithoutDigits", with_bytes("1."), no},
        {"ExponentWithoutDigits", with_bytes("1e+"), no},
        {"PlusSign", with_bytes("+1"), no},
        {"MinusAlone", with_bytes("-"), no},
        {"PointFirst", with_bytes(".5"), no},
        {"MissingComma", with_bytes("1 2"), no},
        {"Truncated", call(args_object()).substr(0, 40), no},
        {"TruncatedInBytes",
         with_bytes("1,22,255").substr(0, with_bytes("1,22,255").find("255") + 3), no},
        {"TruncatedInAPicture", with_bytes(long_bytes(300000)).substr(0, 500000), no},
        {"Empty", "", no},
        {"UnclosedArray", with_settings("[1,2"), no},
        {"LiteralMisspelt", with_settings("nul"), no},
        {"LiteralRunOn", with_settings("nullx"), no},
    };
}

// An empty fixture: TestWithParam only supplies GetParam for the cases.
class FastExportArgs : public testing::TestWithParam<Case> {};

TEST_P(FastExportArgs, AnswersOnlyWithTheExactDecodersRecord) {
    const Case& c = GetParam();
    const std::optional<ExportArgs> fast = fast_export_args(c.text);
    // For a step-aside case the exact decoder is not consulted at all.
    if (c.fast == Fast::steps_aside) {
        EXPECT_FALSE(fast);
        return;
    }
    // ASSERT, not EXPECT, because the lines below dereference fast and read exact.value().
    ASSERT_TRUE(fast);
    const Result<ExportArgs> exact = exact_export_args(c.text);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(export_args_difference(*fast, exact.value()), "");
}

// The generator reuses Case::name, so a row reports as
// Args/FastExportArgs.AnswersOnlyWithTheExactDecodersRecord/PageShape and the like.
INSTANTIATE_TEST_SUITE_P(Args, FastExportArgs, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Worked example of the conversion: of the fourteen elements the test expects only 255, 0 and 128
// to survive. It expects 256, -1, 1.5, "7", -0, 1e2, 2.0, true, null, [1] and {"a":1} to be left
// out of cover_bytes.
TEST(FastExportArgsRecord, HoldsThePagesBookAndTheConvertedCover) {
    const auto args = fast_export_args(
        with_bytes(R"(255, 256, -1, 1.5, "7", 0, -0, 1e2, 2.0, true, null, [1], {"a":1}, 128)"));
    ASSERT_TRUE(args);
    EXPECT_EQ(args->title, "T");
    EXPECT_EQ(args->author, "A");
    EXPECT_EQ(args->path, "/b.epub");
    ASSERT_EQ(args->structure.front.size(), 1u);
    EXPECT_EQ(args->structure.front[0].content, "<p>f</p>");
    EXPECT_FALSE(args->structure.front[0].suppress_heading);
    ASSERT_EQ(args->structure.body.size(), 2u);
    EXPECT_TRUE(args->structure.body[0].suppress_heading);
    EXPECT_EQ(args->structure.body[1].title, "C");
    EXPECT_TRUE(args->structure.back.empty());
    EXPECT_EQ(args->cover_bytes, (std::vector<std::uint8_t>{255, 0, 128}));
    // The settings keep name and mimeType as sent, and only the bytes array is emptied, since its
    // content now stands in cover_bytes.
    EXPECT_EQ(args->settings,
              Json::parse(R"({"chapterHeadingStyle":"x","epub":{"coverImage":)"
                          R"({"name":"c.png","mimeType":"image/png","bytes":[]}}})"));
}

// Three texts without a converted array: coverImage null, bytes given as a string, and a bytes
// array outside epub.coverImage. Each must leave cover_bytes unset rather than an empty vector.
TEST(FastExportArgsRecord, LeavesCoverBytesUnsetWithoutAnArrayOfThem) {
    for (const std::string& text : {with_settings(kPageSettings), with_cover(R"({"bytes":"AA"})"),
                                    with_settings(R"({"bytes":[1]})")}) {
        const auto args = fast_export_args(text);
        ASSERT_TRUE(args) << text;
        EXPECT_FALSE(args->cover_bytes) << text;
    }
}

// The differential checks rest on this: nlohmann's == takes 1, 1u and 1.0 for one value.
TEST(FastExportArgsRecord, ComparisonTellsNumberTypesAndSignedZeros) {
    // Unsigned against signed 1, integer against double, 0.0 against -0.0, and [0] against [-0]
    // inside an object must each give a non-empty difference. Identical values must give an empty
    // one.
    EXPECT_NE(json_difference(Json(1u), Json(1)), "");
    EXPECT_NE(json_difference(Json(1), Json(1.0)), "");
    EXPECT_NE(json_difference(Json(0.0), Json(-0.0)), "");
    EXPECT_NE(json_difference(Json::parse(R"({"a":[0]})"), Json::parse(R"({"a":[-0]})")), "");
    EXPECT_EQ(json_difference(Json::parse(R"({"a":[1.5,"x"]})"), Json::parse(R"({"a":[1.5,"x"]})")),
              "");
}

} // namespace
} // namespace tw
