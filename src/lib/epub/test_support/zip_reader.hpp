/*
 * Parses a whole ZIP archive held in memory and checks its layout strictly: the end record must
 * close the file, the central directory must run exactly up to it, and the local entries must run
 * exactly up to the directory. read_zip fills a ZipArchive from both the central and the local
 * header of each entry, so tests can compare the two copies. entry_content then turns an entry's
 * stored bytes into its content, using inflate_raw for compressed entries. Every read is
 * bounds-checked, and every layout problem throws std::runtime_error.
 */
#pragma once

// A small reader of the ZIP format for tests, written from the format itself so that the archives
// are checked without the library that wrote them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace tw::testing {

// The fields local and central headers share, kept for both copies; the central header's comment
// is skipped and its local offset goes into ZipEntry.
struct ZipHeader {
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::string name;
    std::string extra;
};

struct ZipEntry {
    ZipHeader local;
    ZipHeader central;
    // Where the entry's local header starts, as the central directory gives it.
    std::uint32_t local_offset = 0;
    std::string compressed; // the entry's data as stored
};

struct ZipArchive {
    std::vector<ZipEntry> entries;
    std::vector<std::string> local_names; // in the order of the local headers
    std::string comment;
};

// Little-endian, as ZIP stores its numbers; throws rather than read beyond the buffer.
inline std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    if (at + 2 > bytes.size())
        throw std::runtime_error("zip: read past the end");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    // Two bounds-checked halves, low half first.
    return read_u16(bytes, at) | static_cast<std::uint32_t>(read_u16(bytes, at + 2)) << 16;
}

// Copies length bytes starting at at, and throws if any of them lies beyond the end.
inline std::string read_text(std::string_view bytes, std::size_t at, std::size_t length) {
    if (at + length > bytes.size())
        throw std::runtime_error("zip: read past the end");
    return std::string(bytes.substr(at, length));
}

// Parses the end record, the central directory and every local header it points to.
inline ZipArchive read_zip(std::string_view bytes) {
    // 22 bytes is the smallest end record, one with an empty comment.
    if (bytes.size() < 22)
        throw std::runtime_error("zip: too short");
    // Searches backwards for the end record's signature from the last place a 22-byte record can
    // start; for example, a 1000-byte archive without a comment finds it at 978 on the first try.
    std::size_t end = bytes.size() - 22;
    while (read_u32(bytes, end) != 0x06054b50) {
        if (end == 0)
            throw std::runtime_error("zip: no end record");
        --end;
    }
    ZipArchive archive;
    // The 16-bit count limits what this reader walks to 65535 entries.
    const std::uint16_t count = read_u16(bytes, end + 10);
    const std::uint32_t directory_offset = read_u32(bytes, end + 16);
    archive.comment = read_text(bytes, end + 22, read_u16(bytes, end + 20));
    // The comment must fill exactly the rest of the file, which is how read_zip rejects trailing
    // bytes.
    if (end + 22 + archive.comment.size() != bytes.size())
        throw std::runtime_error("zip: bytes after the end record");

    std::size_t at = directory_offset;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (read_u32(bytes, at) != 0x02014b50)
            throw std::runtime_error("zip: bad central header");
        ZipEntry entry;
        ZipHeader& c = entry.central;
        c.version_needed = read_u16(bytes, at + 6);
        c.flags = read_u16(bytes, at + 8);
        c.method = read_u16(bytes, at + 10);
        c.dos_time = read_u16(bytes, at + 12);
        c.dos_date = read_u16(bytes, at + 14);
        c.crc = read_u32(bytes, at + 16);
        c.compressed_size = read_u32(bytes, at + 20);
        c.size = read_u32(bytes, at + 24);
        const std::uint16_t name_length = read_u16(bytes, at + 28);
        const std::uint16_t extra_length = read_u16(bytes, at + 30);
        const std::uint16_t comment_length = read_u16(bytes, at + 32);
        // Name, extra field and comment follow the fixed 46-byte central header, with the lengths
        // read just above; at then moves past all three to the next header.
        entry.local_offset = read_u32(bytes, at + 42);
        c.name = read_text(bytes, at + 46, name_length);
        c.extra = read_text(bytes, at + 46 + name_length, extra_length);
        at += 46 + name_length + extra_length + comment_length;

        const std::size_t local = entry.local_offset;
        // Each central entry must point at a real local header, whose fixed part is 30 bytes
        // before the name.
        if (read_u32(bytes, local) != 0x04034b50)
            throw std::runtime_error("zip: bad local header");
        ZipHeader& l = entry.local;
        l.version_needed = read_u16(bytes, local + 4);
        l.flags = read_u16(bytes, local + 6);
        l.method = read_u16(bytes, local + 8);
        l.dos_time = read_u16(bytes, local + 10);
        l.dos_date = read_u16(bytes, local + 12);
        l.crc = read_u32(bytes, local + 14);
        l.compressed_size = read_u32(bytes, local + 18);
        l.size = read_u32(bytes, local + 22);
        const std::uint16_t local_name_length = read_u16(bytes, local + 26);
        const std::uint16_t local_extra_length = read_u16(bytes, local + 28);
        l.name = read_text(bytes, local + 30, local_name_length);
        l.extra = read_text(bytes, local + 30 + local_name_length, local_extra_length);
        // The data is read with the central header's compressed size, starting after the local
        // name and extra field.
        entry.compressed = read_text(bytes, local + 30 + local_name_length + local_extra_length,
                                     c.compressed_size);
        archive.entries.push_back(std::move(entry));
    }
    // The directory must end exactly where the end record starts.
    if (at != end)
        throw std::runtime_error("zip: central directory does not reach the end record");

    // Local headers in file order: walk them from the start.
    at = 0;
    // Steps by each local header's own compressed size, so local sizes that disagree with the
    // layout, or a gap before the directory, fail the check below.
    while (at < directory_offset && read_u32(bytes, at) == 0x04034b50) {
        const std::uint32_t compressed_size = read_u32(bytes, at + 18);
        const std::uint16_t name_length = read_u16(bytes, at + 26);
        const std::uint16_t extra_length = read_u16(bytes, at + 28);
        archive.local_names.push_back(read_text(bytes, at + 30, name_length));
        at += 30 + name_length + extra_length + compressed_size;
    }
    if (at != directory_offset)
        throw std::runtime_error("zip: local entries do not reach the central directory");
    return archive;
}

inline std::string inflate_raw(std::string_view compressed, std::size_t size) {
    // The output is sized from the header's length, and -MAX_WBITS selects raw Deflate with no
    // zlib header or checksum.
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call, since the whole input and output are in memory.
    const int status = inflate(&stream, Z_FINISH);
    // Counts as whole only when the stream ends, uses every input byte and fills the output
    // exactly; for example, a header size of 10 for data that inflates to 12 fills the output
    // before the stream ends, and throws.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    if (!whole)
        throw std::runtime_error("inflate: damaged or wrongly sized Deflate data");
    return out;
}

// Raw Deflate of `data` by zlib at `level` with the given memory level.
inline std::string deflate_raw(std::string_view data, int level, int mem_level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives room for the whole result, so one Z_FINISH call can finish; the string is
    // cut to total_out afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// The entry's content, inflated when it is compressed.
inline std::string entry_content(const ZipEntry& entry) {
    // Method 0 means stored; any other method is treated as Deflate.
    if (entry.central.method == 0)
        return entry.compressed;
    // central.size gives the expected inflated length.
    return inflate_raw(entry.compressed, entry.central.size);
}

// Answers the first entry with that central name, or null; the pointer points into archive and is
// valid only while archive lives.
inline const ZipEntry* find_entry(const ZipArchive& archive, std::string_view name) {
    for (const ZipEntry& entry : archive.entries) {
        if (entry.central.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace tw::testing
