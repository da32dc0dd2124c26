#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode.hpp"

namespace {

// Every decoder must give a record or a non-empty message; anything else is a fault.
template <class Record> void check(const tw::Result<Record>& result) {
    if (!result.ok() && result.error().empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Parsed as the IPC transport parses a request body; bytes that are no JSON never reach us.
    const auto value = tw::Json::parse(data, data + size, nullptr, false);
    if (value.is_discarded())
        return 0;
    check(tw::deserialize_export_args(value));
    check(tw::deserialize_book_structure(value));
    check(tw::deserialize_item_list(value));
    check(tw::deserialize_book_item(value));
    check(tw::deserialize_subscribe_args(value));
    return 0;
}
