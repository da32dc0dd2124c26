#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct zip;
struct zip_source;

namespace tw {

// The ZIP format's two 16-bit fields (two-second resolution).
struct DosDateTime {
    std::uint16_t date;
    std::uint16_t time;
};

// A UTC instant in DOS form; instants outside 1980..2107 become 1980-01-01 00:00:00.
DosDateTime dos_date_time(std::time_t utc);

enum class ZipMethod { stored, deflate };

// Why an entry could not be added: while starting it or while setting up how its bytes are
// written, with the archive library's description.
struct ZipEntryFailure {
    enum class Stage { start, write } stage;
    std::string cause;
};

// A ZIP archive assembled in memory (libzip over an in-memory buffer source). Entries stand in the
// order in which they are added; the container keeps each payload until the archive is finished.
// Deflate entries are compressed at level 6 when the archive is finished.
class ZipContainer {
public:
    ZipContainer() = default;
    ~ZipContainer();
    ZipContainer(const ZipContainer&) = delete;
    ZipContainer& operator=(const ZipContainer&) = delete;

    // Begins the empty archive; the description of the failure otherwise.
    std::optional<std::string> open();

    // Adds an entry dated with the current UTC time. A name that is already taken is refused.
    std::optional<ZipEntryFailure> add(const std::string& name, std::string data, ZipMethod method);
    std::optional<ZipEntryFailure> add(const std::string& name, std::vector<std::uint8_t> data,
                                       ZipMethod method);

    // Compresses the entries, writes the central directory and hands over the archive's bytes.
    // The container is finished afterwards, whether this succeeded or not.
    std::optional<std::string> finish(std::string& archive);

private:
    std::optional<ZipEntryFailure> add_bytes(const std::string& name, const void* data,
                                             std::size_t size, ZipMethod method);

    // Payloads: deque elements never move, so the archive can refer to them until it is finished.
    std::deque<std::string> texts_;
    std::deque<std::vector<std::uint8_t>> blobs_;
    zip_source* buffer_ = nullptr; // the archive's bytes
    zip* archive_ = nullptr;
};

} // namespace tw
