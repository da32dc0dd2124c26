/*
 * Decodes the host's argument records from JSON by pairing each record type with a table of field
 * rules that the shared record reader applies. Nested records recurse: ExportArgs' structure goes
 * to deserialize_book_structure, whose three lists go to deserialize_item_list, which decodes
 * every element as a BookItem. Settings accept any JSON value; they are copied by the const
 * overload and moved out by the rvalue overload.
 */
#include "decode.hpp"

#include <algorithm>
#include <utility>

#include "json_copy.hpp"
#include "record_reader.hpp"

namespace tw {

using args_detail::FieldRule;
using args_detail::read_flag;
using args_detail::read_record;
using args_detail::read_text;
using args_detail::take;

namespace {

// A list reserves at most this many items up front, so that a long array costs memory only as its
// items are actually decoded.
constexpr std::size_t kMaxReservedItems = (std::size_t{1} << 20) / sizeof(BookItem);

// Declaration order fixes each field's position in the array form and which missing field is
// reported first; the flag is true for every field whose absence is an error.
constexpr std::array<FieldRule<ExportArgs>, 5> kExportArgsFields{{
    {"title", true, [](const Json& v, ExportArgs& r) { return read_text(v, r.title); }},
    {"author", true, [](const Json& v, ExportArgs& r) { return read_text(v, r.author); }},
    {"structure", true,
     [](const Json& v, ExportArgs& r) { return take(deserialize_book_structure(v), r.structure); }},
    {"path", true, [](const Json& v, ExportArgs& r) { return read_text(v, r.path); }},
    {"settings", true,
     [](const Json& v, ExportArgs& r) -> args_detail::Failure {
         // Any JSON value is accepted as settings, null and numbers included, so this rule never
         // fails; the const overload keeps its input intact by copying it.
         r.settings = copy_json(v);
         return std::nullopt;
     }},
}};

// Where settings stand in the array form.
constexpr std::size_t kSettingsPosition = 4;
// The rvalue overload finds array settings by this index, so reordering the table without updating
// the index stops the build.
static_assert(kExportArgsFields[kSettingsPosition].name == "settings");

constexpr std::array<FieldRule<BookStructure>, 3> kBookStructureFields{{
    {"front", true,
     [](const Json& v, BookStructure& r) { return take(deserialize_item_list(v), r.front); }},
    {"body", true,
     [](const Json& v, BookStructure& r) { return take(deserialize_item_list(v), r.body); }},
    {"back", true,
     [](const Json& v, BookStructure& r) { return take(deserialize_item_list(v), r.back); }},
}};

// Only suppressHeading may be left out, so a two-element array or an object without it still
// decodes, leaving the flag false.
constexpr std::array<FieldRule<BookItem>, 3> kBookItemFields{{
    {"title", true, [](const Json& v, BookItem& r) { return read_text(v, r.title); }},
    {"content", true, [](const Json& v, BookItem& r) { return read_text(v, r.content); }},
    {"suppressHeading", false,
     [](const Json& v, BookItem& r) { return read_flag(v, r.suppress_heading); }},
}};

constexpr std::array<FieldRule<SubscribeArgs>, 1> kSubscribeArgsFields{{
    {"email", true, [](const Json& v, SubscribeArgs& r) { return read_text(v, r.email); }},
}};

} // namespace

Result<ExportArgs> deserialize_export_args(const Json& value) {
    return read_record(value, "ExportArgs", kExportArgsFields);
}

Result<ExportArgs> deserialize_export_args(Json&& value) {
    // Settings cannot fail to decode, so taking them out first changes no outcome; the copying
    // rule then only meets the null left in their place.
    Json* settings = nullptr;
    // Settings are looked for where the reader takes them: the member named settings, or the fifth
    // element; a shorter array fails anyway and goes down the const path untouched.
    if (value.is_object()) {
        const auto member = value.find("settings");
        if (member != value.end())
            settings = &*member;
    } else if (value.is_array() && value.size() > kSettingsPosition) {
        settings = &value[kSettingsPosition];
    }
    if (settings == nullptr)
        return deserialize_export_args(std::as_const(value));
    // Null is put in place instead of erasing the entry, so the key or position still exists and
    // the field count and missing-field check see the same shape.
    Json taken = std::move(*settings);
    *settings = nullptr;
    auto record = deserialize_export_args(std::as_const(value));
    // On failure the taken settings are dropped, and the caller's value keeps the null either way.
    if (record)
        record.value().settings = std::move(taken);
    return record;
}

Result<BookStructure> deserialize_book_structure(const Json& value) {
    return read_record(value, "BookStructure", kBookStructureFields);
}

Result<std::vector<BookItem>> deserialize_item_list(const Json& value) {
    if (!value.is_array())
        return Result<std::vector<BookItem>>::failure(invalid_type_message(value, "a sequence"));
    std::vector<BookItem> items;
    items.reserve(std::min(value.size(), kMaxReservedItems));
    for (const Json& element : value) {
        auto item = deserialize_book_item(element);
        // The first bad item ends the whole list with that item's message alone, with no index
        // added.
        if (!item)
            return Result<std::vector<BookItem>>::failure(item.error());
        items.push_back(std::move(item.value()));
    }
    return items;
}

Result<BookItem> deserialize_book_item(const Json& value) {
    return read_record(value, "BookItem", kBookItemFields);
}

Result<SubscribeArgs> deserialize_subscribe_args(const Json& value) {
    return read_record(value, "SubscribeArgs", kSubscribeArgsFields);
}

} // namespace tw
