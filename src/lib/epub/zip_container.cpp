/*
 * Builds a ZIP archive in memory with libzip. open creates an empty buffer source and an archive
 * on it. Each add moves its payload into a deque the container owns and registers it as an entry
 * stamped with the current UTC time. finish closes the archive, which compresses the entries into
 * the buffer, then copies the buffer out. add and finish fail before open and after finish, since
 * both need archive_. dos_date_time packs a time_t into ZIP's date and time fields.
 */
#include "src/lib/epub/zip_container.hpp"

#include <zip.h>

namespace tw {
namespace {

constexpr DosDateTime dos_epoch{(0 << 9) | (1 << 5) | 1, 0};

std::string describe(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::string describe(zip_t* archive) {
    return describe(zip_get_error(archive));
}

} // namespace

// In the date, years since 1980 start at bit 9, the month at bit 5 and the day below that. In the
// time, the hour starts at bit 11, the minute at bit 5, and the seconds are halved. For example,
// 2024-02-29 13:45:59 gives (44 << 9) | (2 << 5) | 29 and (13 << 11) | (45 << 5) | 29. Seven year
// bits cover 1980..2107; anything outside that range, or a failed gmtime_r, falls back to
// 1980-01-01.
DosDateTime dos_date_time(std::time_t utc) {
    std::tm parts{};
    if (gmtime_r(&utc, &parts) == nullptr)
        return dos_epoch;
    const int year = parts.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return dos_epoch;
    const auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) |
                                                 parts.tm_mday);
    const auto time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) |
                                                 (parts.tm_sec / 2));
    return {date, time};
}

ZipContainer::~ZipContainer() {
    if (archive_ != nullptr)
        zip_discard(archive_);
    if (buffer_ != nullptr)
        zip_source_free(buffer_);
}

std::optional<std::string> ZipContainer::open() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_ == nullptr) {
        std::string cause = describe(&error);
        zip_error_fini(&error);
        return cause;
    }
    // Kept past zip_close, which would otherwise free the source that holds the finished archive.
    zip_source_keep(buffer_);
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
    if (archive_ == nullptr) {
        std::string cause = describe(&error);
        zip_error_fini(&error);
        return cause;
    }
    zip_error_fini(&error);
    return std::nullopt;
}

std::optional<ZipEntryFailure> ZipContainer::add(const std::string& name, std::string data,
                                                 ZipMethod method) {
    // The deque keeps the payload at a fixed address until finish, even if the entry is then
    // refused.
    const std::string& kept = texts_.emplace_back(std::move(data));
    return add_bytes(name, kept.data(), kept.size(), method);
}

std::optional<ZipEntryFailure> ZipContainer::add(const std::string& name,
                                                 std::vector<std::uint8_t> data, ZipMethod method) {
    const std::vector<std::uint8_t>& kept = blobs_.emplace_back(std::move(data));
    return add_bytes(name, kept.data(), kept.size(), method);
}

std::optional<ZipEntryFailure> ZipContainer::add_bytes(const std::string& name, const void* data,
                                                       std::size_t size, ZipMethod method) {
    using Stage = ZipEntryFailure::Stage;
    if (archive_ == nullptr)
        return ZipEntryFailure{Stage::start, "the archive is not open"};
    const DosDateTime stamp = dos_date_time(std::time(nullptr));
    // With flag 0 libzip reads the bytes in place and does not free them.
    zip_source_t* source = zip_source_buffer(archive_, data, size, 0);
    if (source == nullptr)
        return ZipEntryFailure{Stage::start, describe(archive_)};
    // Without an overwrite flag, a name already present fails here as Stage::start, and the unused
    // source must then be freed here.
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return ZipEntryFailure{Stage::start, describe(archive_)};
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_file_set_dostime(archive_, entry, stamp.time, stamp.date, 0) != 0)
        return ZipEntryFailure{Stage::start, describe(archive_)};
    const int status = method == ZipMethod::stored
                           ? zip_set_file_compression(archive_, entry, ZIP_CM_STORE, 0)
                           : zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE, 6);
    if (status != 0)
        return ZipEntryFailure{Stage::write, describe(archive_)};
    return std::nullopt;
}

std::optional<std::string> ZipContainer::finish(std::string& archive) {
    if (archive_ == nullptr)
        return std::string("the archive is not open");
    // On failure the archive is discarded, and in every case archive_ is cleared. The destructor
    // therefore does not close it again, and later calls report it as not open.
    if (zip_close(archive_) != 0) {
        std::string cause = describe(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        return cause;
    }
    archive_ = nullptr;

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The buffer now holds the finished archive; its size is needed to read it whole.
    if (zip_source_stat(buffer_, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        return describe(zip_source_error(buffer_));
    if (zip_source_open(buffer_) != 0)
        return describe(zip_source_error(buffer_));
    archive.resize(stat.size);
    const zip_int64_t read = zip_source_read(buffer_, archive.data(), stat.size);
    zip_source_close(buffer_);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return describe(zip_source_error(buffer_));
    // The payloads are released only once libzip has read them.
    texts_.clear();
    blobs_.clear();
    return std::nullopt;
}

} // namespace tw
