// Builds ZIP archives byte by byte for tests, with every field a test may
// want to get wrong: names (any bytes), the UTF-8 flag and other flag bits,
// external attributes, declared sizes, the compression method and its data,
// a local header that differs from the central record, a data descriptor,
// and the archive comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corv::testkit {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  bool utf8 = false;                           // general-purpose flag bit 11
  std::uint32_t attributes = 0100644u << 16;   // external attributes
  std::optional<std::uint32_t> declared_size;  // replaces the true size
  std::optional<std::uint32_t> crc;            // replaces the true CRC-32
  std::string extra;                           // extra field, local and central
  std::optional<std::uint16_t> method;         // replaces 0 (stored) or 8 (deflate)
  std::optional<std::string> raw;              // stored as the entry's data as it is
  std::uint16_t flags = 0;                     // further general-purpose flag bits
  // A data descriptor after the data, as a writer to a pipe leaves it: the
  // data-descriptor flag set in both headers, and the local header's CRC-32
  // and sizes left zero (unless `local` says otherwise).
  struct Descriptor {
    bool signature = true;
    // 64-bit sizes, and local sizes that say they lie in a 64-bit extra
    // field, which holds zeros.
    bool wide = false;
    std::optional<std::uint32_t> crc;   // replaces the entry's
    std::optional<std::uint64_t> size;  // replaces the entry's
  };
  std::optional<Descriptor> descriptor;
  // What the local header says where it differs from the central record.
  struct Local {
    std::optional<std::string> name;
    std::optional<std::uint16_t> flags;  // all the flag bits
    std::optional<std::uint16_t> method;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressed;
    std::optional<std::uint32_t> size;
    std::optional<std::string> extra;
  } local;
};

// The central directory as build_zip lays it out: the records of `entries`
// at the offsets in `offsets`, without the end record.
std::string central_directory(const std::vector<ZipEntry>& entries, const std::vector<std::uint32_t>& offsets);

// An end of central directory record for `count` entries whose directory
// of `size` bytes begins at `offset`, with a comment of `comment_length`
// bytes (the comment itself is not included).
std::string end_record(std::size_t count, std::uint32_t size, std::uint32_t offset, std::uint16_t comment_length);

std::string build_zip(const std::vector<ZipEntry>& entries, const std::string& comment = "");

// The local header, data and data descriptor of `entry`, as build_zip
// writes them.
std::string local_entry(const ZipEntry& entry);

// `prefix`, then the local entries of `entries`, then a central directory
// that lists only those `listed` marks (all when it is empty), each at the
// offset of its local header.
std::string build_zip_listing(const std::vector<ZipEntry>& entries, const std::vector<bool>& listed,
                              const std::string& prefix = "", const std::string& comment = "");

// `entry` deflated, with a data descriptor and the local entry of `hidden`
// after its deflate stream, all inside its recorded compressed size: a
// reader that ends the entry where the stream ends meets `hidden` next.
ZipEntry hiding(ZipEntry entry, const ZipEntry& hidden);

// `entry` stored with a data descriptor (64-bit when `wide`), its data
// followed, inside its recorded size, by a descriptor of those data and the
// local entry of `hidden`: a reader that ends stored data at a descriptor
// of the bytes before it meets `hidden` next.
ZipEntry stored_hiding(ZipEntry entry, const ZipEntry& hidden, bool wide);

}  // namespace corv::testkit
