#include "updates/native/archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/utf8.h"
#include "updates/native/casefold.h"
#include "updates/native/data.h"
#include "updates/native/sha256.h"

namespace corv::updates {

namespace {

constexpr const char* kIndexName = "Corvelle/release.json";
constexpr const char* kPrefix = "Corvelle/";

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::string_view kDescriptorSignature("PK\x07\x08", 4);
constexpr std::uint16_t kDescriptorFlag = 0x0008;
constexpr std::size_t kEndLength = 22;
constexpr std::size_t kLocator64Length = 20;
constexpr std::size_t kEnd64Length = 56;
constexpr std::size_t kCentralLength = 46;
constexpr std::size_t kLocalLength = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Entries are expanded, checked and hashed this much at a time, so the work
// on each piece stays in the cache and a verification that is no longer
// needed stops soon.
constexpr std::size_t kPiece = 256 * 1024;
// An archive smaller than this has its digest taken before anything else,
// and files that add up to less are read on one thread: below it, threads
// would cost more than they save.
constexpr std::size_t kParallelBytes = 4u << 20;
// Threads, the caller's included, that read the files of a large release.
constexpr unsigned kMaxReaders = 3;

std::uint16_t le16(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
std::uint64_t le64(std::string_view b, std::size_t at) {
  return le32(b, at) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// Code page 437 from 0x80 on; below that it is ASCII.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The name as the ZIP format defines it: UTF-8 when flagged, else code
// page 437. Nothing for a flagged name that is not UTF-8.
std::optional<std::string> decoded_name(std::string_view stored, bool utf8) {
  if (utf8) {
    if (!valid_utf8(stored)) return std::nullopt;
    return std::string(stored);
  }
  std::string out;
  out.reserve(stored.size());
  for (char c : stored) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// C0 controls, DEL, and (in decoded text) the C1 controls U+0080-U+009F,
// whose UTF-8 form is C2 80 to C2 9F.
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

bool unsafe_path(std::string_view name, std::string_view stored) {
  if (has_control(stored) || has_control(name)) return true;
  if (!name.empty() && name.back() == '/') return true;
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return true;
  if (!name.empty() && name.front() == '/') return true;
  auto parts = split(name);
  if (parts.size() < 2 || parts.front() != "Corvelle") return true;
  return std::any_of(parts.begin(), parts.end(), [](std::string_view p) {
    return p.empty() || p == "." || p == ".." || p.back() == ' ' || p.back() == '.';
  });
}

bool reserved_path(std::string_view name) {
  for (std::string_view part : split(name)) {
    std::string stem(part.substr(0, part.find('.')));
    // The device names are ASCII and no other character upper-cases to one
    // of their letters, so ASCII upper case decides.
    for (char& c : stem) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) continue;
    // One digit from 1 to 9, or a superscript one, two or three, which
    // Windows takes for device numbers as well.
    std::string_view number = std::string_view(stem).substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    if (number == "\u00B9" || number == "\u00B2" || number == "\u00B3") return true;
  }
  return false;
}

// Lower case as far as the suffix rules need it: ASCII letters, and the
// Kelvin sign, whose lower case is "k".
std::string lower_for_suffix(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool private_data(std::string_view name) {
  auto parts = split(name);
  std::string_view file = parts.back();
  for (const char* s : SETTINGS) {
    if (file == s) return true;
  }
  std::string lower = lower_for_suffix(file);
  for (const char* tail : {".jsonl", ".ppk", ".py", ".pyc", ".pyo"}) {
    if (ends_with(lower, tail)) return true;
  }
  std::size_t dot = file.rfind('.');
  bool has_suffix = dot != std::string_view::npos && dot != 0 && dot != file.size() - 1;
  if (has_suffix && lower_for_suffix(file.substr(dot)) == ".pem") {
    bool bundle = parts.size() >= 2 && parts[parts.size() - 2] == "certifi" && file == "cacert.pem";
    if (!bundle) return true;
  }
  return false;
}

// Verification gives up when its outcome is already decided elsewhere: the
// archive's digest turned out wrong, or an earlier file already failed.
struct Abandoned {};

// One record of the central directory, as stored, with any 64-bit sizes
// and offset in place.
struct Entry {
  std::string_view stored;  // the name's bytes
  std::string name;         // the name decoded as the flags say
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t attributes = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;    // declared uncompressed size
  std::uint64_t offset = 0;  // of the local header
  std::uint64_t data = 0;    // of its data, set once its bytes are checked
};

struct Directory {
  std::vector<Entry> entries;
  std::uint64_t start = 0;  // entry data lie before this offset
  // Offsets of padding bytes after the last extra field of a record that
  // are not zero (see walk_extra_fields).
  std::vector<std::uint64_t> padding;
};

// Every extra field of a central record must lie inside the record, as
// every reader requires. One to three bytes after the last field are
// alignment padding that other readers skip whatever they hold; the ZIP
// reader under our checks refuses them unless they are zero, so the
// offsets (`where` is the record's in the archive) of those that are not
// are kept for the copy it is given.
void walk_extra_fields(std::string_view extra, std::uint64_t where, std::vector<std::uint64_t>& padding) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::size_t length = le16(extra, at + 2);
    if (extra.size() - at - 4 < length) throw ValueError(kZipBadExtraField);
    at += 4 + length;
  }
  for (; at < extra.size(); ++at) {
    if (extra[at] != 0) padding.push_back(where + at);
  }
}

// The body of the 64-bit field of an extra field, when one lies whole
// inside it.
std::optional<std::string_view> zip64_field(std::string_view extra) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::size_t length = le16(extra, at + 2);
    if (extra.size() - at - 4 < length) break;
    if (le16(extra, at) == 0x0001) return extra.substr(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

// The 64-bit values of an entry whose 32-bit fields say they lie in its
// extra field, in the order the format gives them.
void read_zip64_fields(std::string_view extra, Entry& e, bool size64, bool compressed64, bool offset64) {
  const std::optional<std::string_view> field = zip64_field(extra);
  if (!field) throw ValueError(kEntrySizeMissing);
  std::size_t used = 0;
  for (auto [wanted, value] :
       {std::pair{size64, &e.size}, std::pair{compressed64, &e.compressed}, std::pair{offset64, &e.offset}}) {
    if (!wanted) continue;
    if (field->size() - used < 8) throw ValueError(kEntrySizeMissing);
    *value = le64(*field, used);
    used += 8;
  }
}

// The central directory that the end record names, the end record being
// the one whose comment reaches exactly to the end of the file, as the
// format lays it out. A comment that holds the record's signature is thus
// no trouble; a second record that also reaches the end is: which of the
// two directories is meant cannot be told.
Directory read_directory(std::string_view z) {
  if (z.size() < kEndLength) throw ValueError(kZipNoEndRecord);
  std::size_t end = std::string_view::npos;
  const std::size_t last = z.size() - kEndLength;
  const std::size_t first = last - std::min<std::size_t>(last, 0xFFFF);
  for (std::size_t at = last + 1; at-- > first;) {
    if (le32(z, at) == kEndSignature && le16(z, at + 20) == last - at) {
      if (end != std::string_view::npos) throw ValueError(kZipAmbiguous);
      end = at;
    }
  }
  if (end == std::string_view::npos) throw ValueError(kZipNoEndRecord);

  std::uint64_t disk = le16(z, end + 4);
  std::uint64_t directory_disk = le16(z, end + 6);
  std::uint64_t disk_count = le16(z, end + 8);
  std::uint64_t count = le16(z, end + 10);
  std::uint64_t size = le32(z, end + 12);
  std::uint64_t start = le32(z, end + 16);
  std::uint64_t limit = end;  // the directory ends before this offset
  if (end >= kLocator64Length && le32(z, end - kLocator64Length) == kLocator64Signature) {
    const std::size_t locator = end - kLocator64Length;
    std::uint64_t at = le64(z, locator + 8);
    if (at > locator || locator - at < kEnd64Length || le32(z, at) != kEnd64Signature) {
      throw ValueError(kZipBadDirectory);
    }
    // The record's own length (after its first 12 bytes) reaches the
    // locator, so nothing lies between the two.
    if (le64(z, at + 4) != locator - at - 12) throw ValueError(kZipUnaccounted);
    // A 16- or 32-bit field either says "see the 64-bit record" or agrees
    // with it; two different values would be two directories.
    auto merge = [](std::uint64_t narrow, std::uint64_t marker, std::uint64_t wide) {
      if (narrow != marker && narrow != wide) throw ValueError(kZipAmbiguous);
      return wide;
    };
    disk = merge(disk, 0xFFFF, le32(z, at + 16));
    directory_disk = merge(directory_disk, 0xFFFF, le32(z, at + 20));
    disk_count = merge(disk_count, 0xFFFF, le64(z, at + 24));
    count = merge(count, 0xFFFF, le64(z, at + 32));
    size = merge(size, 0xFFFFFFFF, le64(z, at + 40));
    start = merge(start, 0xFFFFFFFF, le64(z, at + 48));
    limit = at;
  }
  if (disk != 0 || directory_disk != 0 || disk_count != count) throw ValueError(kZipBadDirectory);
  if (start > limit || limit - start < size) throw ValueError(kZipBadDirectory);
  // Nothing between the directory and the end records: a reader that finds
  // the directory by its length, back from the end records, must find it
  // where its offset says. (Some readers take such bytes for a prefix and
  // read every entry at another offset.)
  if (limit - start != size) throw ValueError(kZipUnaccounted);
  // A count that the directory's bytes cannot hold is a damaged directory,
  // not a large release.
  if (count > size / kCentralLength) throw ValueError(kZipBadDirectory);
  // The count rule needs nothing but the count; an archive far past it is
  // not walked at all.
  if (count > MAX_ENTRIES) throw ValueError(kDuplicatePaths);

  Directory directory;
  directory.start = start;
  directory.entries.reserve(static_cast<std::size_t>(count));
  const std::string_view records = z.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(size));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (records.size() - at < kCentralLength || le32(records, at) != kCentralSignature) {
      throw ValueError(kZipBadDirectory);
    }
    const std::size_t name_length = le16(records, at + 28);
    const std::size_t extra_length = le16(records, at + 30);
    const std::size_t comment_length = le16(records, at + 32);
    if (records.size() - at - kCentralLength < name_length + extra_length + comment_length) {
      throw ValueError(kZipBadDirectory);
    }
    Entry e;
    e.flags = le16(records, at + 8);
    e.method = le16(records, at + 10);
    e.crc = le32(records, at + 16);
    e.compressed = le32(records, at + 20);
    e.size = le32(records, at + 24);
    e.attributes = le32(records, at + 38);
    e.offset = le32(records, at + 42);
    e.stored = records.substr(at + kCentralLength, name_length);
    walk_extra_fields(records.substr(at + kCentralLength + name_length, extra_length),
                      start + at + kCentralLength + name_length, directory.padding);
    const bool size64 = e.size == 0xFFFFFFFF;
    const bool compressed64 = e.compressed == 0xFFFFFFFF;
    const bool offset64 = e.offset == 0xFFFFFFFF;
    if (size64 || compressed64 || offset64) {
      read_zip64_fields(records.substr(at + kCentralLength + name_length, extra_length), e, size64, compressed64,
                        offset64);
    }
    auto name = decoded_name(e.stored, (e.flags & 0x0800) != 0);
    if (!name) throw ValueError(kZipBadName);
    e.name = std::move(*name);
    // Only stored and deflated data are read: nothing else is handed to a
    // decoder, and nothing encrypted is read at all.
    if (e.method != kStored && e.method != kDeflated) throw ValueError(kEntryMethod);
    if ((e.flags & 0x0041) != 0) throw ValueError(kEntryEncrypted);
    directory.entries.push_back(std::move(e));
    at += kCentralLength + name_length + extra_length + comment_length;
  }
  if (at != records.size()) throw ValueError(kZipBadDirectory);
  return directory;
}

// The sizes in a local header's 64-bit extra field, for those of its 32-bit
// fields that say they lie there. The format asks a local header to give
// both, uncompressed first; a field of one value holds the one marked.
void read_local_zip64(std::string_view extra, bool size64, bool compressed64, std::uint64_t& size,
                      std::uint64_t& compressed) {
  const std::optional<std::string_view> field = zip64_field(extra);
  if (field && field->size() >= 16) {
    if (size64) size = le64(*field, 0);
    if (compressed64) compressed = le64(*field, 8);
  } else if (field && field->size() >= 8 && size64 != compressed64) {
    (size64 ? size : compressed) = le64(*field, 0);
  } else {
    throw ValueError(kEntrySizeMissing);
  }
}

// A data descriptor after its signature: the CRC-32, then the compressed
// and the true size, each of 64 bits when `wide`.
struct DescriptorValues {
  static std::size_t length(bool wide) { return 4 + (wide ? 16 : 8); }
  DescriptorValues(std::string_view z, std::size_t at, bool wide)
      : crc(le32(z, at)),
        compressed(wide ? le64(z, at + 4) : le32(z, at + 4)),
        size(wide ? le64(z, at + 12) : le32(z, at + 8)) {}
  std::uint32_t crc;
  std::uint64_t compressed;
  std::uint64_t size;
};

// The end of the data descriptor at `at`, after the data of `e`, which
// must repeat the record's CRC-32 and sizes. Its signature is optional.
std::uint64_t descriptor_end(std::string_view z, const Directory& directory, const Entry& e, std::uint64_t at,
                             bool wide) {
  const bool signed_form =
      directory.start - at >= 4 && z.substr(static_cast<std::size_t>(at), 4) == kDescriptorSignature;
  const std::size_t length = (signed_form ? 4 : 0) + DescriptorValues::length(wide);
  if (directory.start - at < length) throw ValueError(kEntryTruncated);
  const DescriptorValues d(z, static_cast<std::size_t>(at) + (signed_form ? 4 : 0), wide);
  if (d.crc != e.crc || d.compressed != e.compressed || d.size != e.size) throw ValueError(kEntryDescriptorMismatch);
  return at + length;
}

// A reader that goes through the local headers front to back has no size
// for stored data a descriptor follows: it ends them at the first
// descriptor signature followed by sizes equal to the bytes it has read,
// and takes what comes after for the next entry. Whether the `length`
// bytes of stored data at `data` hold such a place: with 32-bit sizes, and
// with 64-bit sizes too where the entry's descriptor has them. A signature
// followed by anything else is data to that reader, and every program
// built with this file holds one.
bool holds_own_descriptor(std::string_view z, const Directory& directory, std::uint64_t data, std::uint64_t length,
                          bool wide) {
  const std::string_view bytes = z.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(length));
  for (std::size_t at = bytes.find(kDescriptorSignature); at != std::string_view::npos;
       at = bytes.find(kDescriptorSignature, at + 1)) {
    const std::uint64_t values = data + at + 4;
    const auto ends_here = [&](bool in_wide_form) {
      if (directory.start - values < DescriptorValues::length(in_wide_form)) return false;
      const DescriptorValues d(z, static_cast<std::size_t>(values), in_wide_form);
      return d.compressed == at && d.size == at;
    };
    if (ends_here(false) || (wide && ends_here(true))) return true;
  }
  return false;
}

// Where the bytes of `e` end: its local header, its data, and the data
// descriptor after them when the data-descriptor flag says one follows.
//
// Other readers take an entry's name, method, CRC-32 and sizes from its
// local header, or refuse an archive whose local header disagrees with its
// directory record; either way such an archive could mean one thing here
// and another there, so it is refused. Extra fields may differ (timestamps,
// padding) and are not compared. The data-descriptor flag must agree: a
// reader that goes through the local headers front to back finds the end
// of an entry's data by it. With the flag, the local CRC-32 and sizes may
// be left zero, and the descriptor must repeat the record's.
std::uint64_t entry_end(std::string_view z, const Directory& directory, Entry& e) {
  if (e.offset > directory.start || directory.start - e.offset < kLocalLength ||
      le32(z, static_cast<std::size_t>(e.offset)) != kLocalSignature) {
    throw ValueError(kZipBadDirectory);
  }
  const auto local = static_cast<std::size_t>(e.offset);
  const std::uint16_t flags = le16(z, local + 6);
  const std::size_t name_length = le16(z, local + 26);
  const std::size_t extra_length = le16(z, local + 28);
  if (directory.start - e.offset - kLocalLength < name_length + extra_length) throw ValueError(kEntryTruncated);
  const std::string_view name = z.substr(local + kLocalLength, name_length);
  const std::string_view extra = z.substr(local + kLocalLength + name_length, extra_length);
  const std::optional<std::string> decoded = decoded_name(name, (flags & 0x0800) != 0);
  const bool described = (e.flags & kDescriptorFlag) != 0;
  if (name != e.stored || decoded != e.name || le16(z, local + 8) != e.method ||
      ((flags & kDescriptorFlag) != 0) != described) {
    throw ValueError(kEntryLocalMismatch);
  }
  std::uint64_t compressed = le32(z, local + 18);
  std::uint64_t size = le32(z, local + 22);
  if (size == 0xFFFFFFFF || compressed == 0xFFFFFFFF) {
    read_local_zip64(extra, size == 0xFFFFFFFF, compressed == 0xFFFFFFFF, size, compressed);
  }
  const std::uint32_t crc = le32(z, local + 14);
  const auto agrees = [described](std::uint64_t given, std::uint64_t recorded) {
    return given == recorded || (described && given == 0);
  };
  if (!agrees(crc, e.crc) || !agrees(compressed, e.compressed) || !agrees(size, e.size)) {
    throw ValueError(kEntryLocalMismatch);
  }

  const std::uint64_t data = e.offset + kLocalLength + name_length + extra_length;
  if (directory.start - data < e.compressed) throw ValueError(kEntryTruncated);
  e.data = data;
  const std::uint64_t end = data + e.compressed;
  if (!described) return end;
  // The sizes take 64 bits where the local header has a 64-bit field or
  // the record needs them, as writers do.
  const bool wide = zip64_field(extra).has_value() || e.size >= 0xFFFFFFFF || e.compressed >= 0xFFFFFFFF;
  if (e.method == kStored && holds_own_descriptor(z, directory, data, e.compressed, wide)) {
    throw ValueError(kEntryHoldsDescriptor);
  }
  return descriptor_end(z, directory, e, end, wide);
}

// Every byte before the central directory belongs to exactly one entry it
// lists, from the archive's first byte on. A reader that goes through the
// local headers front to back, as streaming tools and scanners do, then
// meets the directory's entries and nothing else: nothing lies before the
// first entry (a prepended program included), between two, or after the
// last, and no two overlap. Where deflated data end is checked as they are
// expanded.
void check_entry_bytes(std::string_view z, Directory& directory) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(directory.entries.size());
  for (Entry& e : directory.entries) spans.emplace_back(e.offset, entry_end(z, directory, e));
  std::sort(spans.begin(), spans.end());
  std::uint64_t at = 0;
  for (const auto& [begin, end] : spans) {
    if (begin != at) throw ValueError(kZipUnaccounted);
    at = end;
  }
  if (at != directory.start) throw ValueError(kZipUnaccounted);
}

[[noreturn]] void zip_failure(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  throw ValueError(std::string(kZipUnreadable) + text);
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The ZIP reader's own reading of the archive must be the directory every
// check above sees: the same entries in the same order, each with the same
// method, CRC-32 and sizes. The reader does not tell where an entry's data
// lie, so the contents are read at the offsets of this directory alone.
void check_with_reader(std::string_view payload, const Directory& directory) {
  // Padding that only this reader refuses is zeroed in a copy of its own;
  // the contents are never read from that copy.
  std::string padded;
  if (!directory.padding.empty()) {
    padded.assign(payload);
    for (std::uint64_t at : directory.padding) padded[static_cast<std::size_t>(at)] = '\0';
    payload = padded;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(payload.data(), payload.size(), 0, &error);
  if (source == nullptr) zip_failure(&error);
  // Without the reader's consistency check: it compares the names it
  // prefers, not the stored ones, and duplicates are the rules' to judge.
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    zip_failure(&error);
  }
  zip_error_fini(&error);
  zip_t* z = archive.get();
  if (zip_get_num_entries(z, 0) != static_cast<zip_int64_t>(directory.entries.size())) {
    throw ValueError(kZipAmbiguous);
  }
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const Entry& e = directory.entries[i];
    zip_stat_t st;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(z, i, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded) {
      throw ValueError(std::string(kZipUnreadable) + zip_strerror(z));
    }
    if (st.size != e.size || st.comp_size != e.compressed || st.crc != e.crc ||
        st.comp_method != static_cast<zip_int32_t>(e.method)) {
      throw ValueError(kZipAmbiguous);
    }
  }
}

struct Expanded {
  std::string contents;
  std::string sha256;  // only when asked for
};

// An entry's contents, which must expand to exactly its declared size and
// match its CRC-32. They are read piece by piece, each piece checked and
// hashed while it is fresh; `stopped` is asked between pieces. The contents
// are built in `into`, whose memory the caller may have taken beforehand.
// Only an entry that check_entry_bytes has passed is expanded: its data
// lie where it found them, whole, before the central directory.
Expanded expand(std::string_view z, const Entry& e, bool digest, const std::function<bool()>& stopped,
                std::string into = {}) {
  if (e.method == kStored && e.compressed != e.size) throw ValueError(kEntrySizeMismatch);
  std::string_view input = z.substr(static_cast<std::size_t>(e.data), static_cast<std::size_t>(e.compressed));

  Expanded out;
  out.contents = std::move(into);
  out.contents.clear();
  // Memory is taken as the data arrive, up to the declared size.
  out.contents.reserve(static_cast<std::size_t>(e.size));
  std::optional<Sha256> sha;
  if (digest) sha.emplace();
  uLong crc = crc32(0, nullptr, 0);
  auto take = [&](const char* piece, std::size_t n) {
    if (n > e.size - out.contents.size()) throw ValueError(kEntrySizeMismatch);
    out.contents.append(piece, n);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece), n);
    if (sha) sha->update(piece, n);
  };

  if (e.method == kStored) {
    for (std::size_t at = 0; at < input.size(); at += kPiece) {
      if (stopped()) throw Abandoned{};
      take(input.data() + at, std::min(kPiece, input.size() - at));
    }
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    struct End {
      z_stream* s;
      ~End() { inflateEnd(s); }
    } end{&stream};
    // One byte past the declared size shows data that expand to more.
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, e.size + 1)), '\0');
    std::size_t fed = 0;
    for (;;) {
      if (stopped()) throw Abandoned{};
      if (stream.avail_in == 0 && fed < input.size()) {
        auto n = static_cast<uInt>(std::min<std::size_t>(input.size() - fed, kPiece));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + fed));
        stream.avail_in = n;
        fed += n;
      }
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = static_cast<uInt>(piece.size());
      const int rc = inflate(&stream, Z_NO_FLUSH);
      take(piece.data(), piece.size() - stream.avail_out);
      if (rc == Z_STREAM_END) {
        // A reader that expands the stream to find where the entry ends,
        // as front-to-back readers of a described entry do, must end
        // where the record does.
        if (stream.avail_in != 0 || fed != input.size()) throw ValueError(kEntryEndsEarly);
        break;
      }
      if (rc == Z_MEM_ERROR) throw std::bad_alloc();
      if (rc == Z_BUF_ERROR && stream.avail_in == 0 && fed == input.size()) throw ValueError(kEntryTruncated);
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw ValueError(kEntryDamaged);
    }
  }
  if (out.contents.size() != e.size) throw ValueError(kEntrySizeMismatch);
  if (crc != e.crc) throw ValueError(kEntryCrcMismatch);
  if (sha) out.sha256 = sha->hex();
  return out;
}

// Sets `slot` to `value` unless it already holds a smaller one.
void lower_to(std::atomic<std::size_t>& slot, std::size_t value) {
  std::size_t now = slot.load();
  while (value < now && !slot.compare_exchange_weak(now, value)) {
  }
}

// Joins every thread it holds when it goes, however the scope is left.
struct Threads {
  std::vector<std::thread> list;
  ~Threads() {
    for (auto& t : list) t.join();
  }
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes.data(), bytes.size());
  return sha.hex();
}

std::string executable_relative(const std::string& target) {
  return target == "windows-x64" ? "Corvelle.exe" : "Corvelle.app/Contents/MacOS/Corvelle";
}

namespace {

ReleaseFiles verified_files(std::string_view payload, const ReleaseManifest& manifest,
                            const std::atomic<bool>& digest_wrong) {
  // 3. The central directory, as the format defines it and as the ZIP
  // reader reads it too.
  Directory directory = read_directory(payload);
  check_with_reader(payload, directory);
  check_entry_bytes(payload, directory);
  const std::vector<Entry>& entries = directory.entries;

  // 4. Entry count and names that a case-insensitive disk would merge,
  // exact repeats among them.
  if (entries.size() > MAX_ENTRIES) throw ValueError(kDuplicatePaths);
  std::unordered_set<std::string> folded;
  for (const auto& e : entries) {
    if (!folded.insert(*casefold(e.name)).second) throw ValueError(kDuplicatePaths);
  }

  // 5. Declared sizes, before anything is expanded.
  std::uint64_t total = 0;
  for (const auto& e : entries) {
    if (e.size > static_cast<std::uint64_t>(MAX_ARCHIVE)) throw ValueError(kPackageTooLarge);
    total += e.size;
    if (total > static_cast<std::uint64_t>(MAX_EXPANDED)) throw ValueError(kPackageTooLarge);
  }

  // 6. Each entry's path, name and type; the first entry that breaks a rule
  // decides the text.
  for (const Entry& e : entries) {
    if (unsafe_path(e.name, e.stored)) throw ValueError(kUnsafePath);
    if (reserved_path(e.name)) throw ValueError(kReservedPath);
    std::uint32_t type = (e.attributes >> 16) & 0170000;
    if (type != 0 && type != 0100000) throw ValueError(kLinksRejected);
    if (private_data(e.name)) throw ValueError(kPrivateData);
  }

  // A file whose path is a folder of another file's path, compared as the
  // names are: the install would fail half-way, and a disk that folds case
  // (those of both targets) could not hold "Lib" beside "lib/x.dll" at all.
  for (const auto& e : entries) {
    const std::string name = *casefold(e.name);
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      if (folded.count(name.substr(0, slash)) != 0) throw ValueError(kDuplicatePaths);
    }
  }

  // 7-9. The file index.
  auto index_it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == kIndexName; });
  if (index_it == entries.end()) throw ValueError(kMissingIndex);
  if (index_it->size > static_cast<std::uint64_t>(MAX_INDEX)) throw ValueError(kIndexTooLarge);
  auto stop_on_digest = [&] { return digest_wrong.load(std::memory_order_relaxed); };
  Json index = read_update_json(expand(payload, *index_it, false, stop_on_digest).contents);

  // 10. Same release and target as the manifest.
  if (!index.is_object() || index.size() != 3 || !index.contains("version") || !index.contains("target") ||
      !index.contains("files") || index["version"] != manifest.version || index["target"] != manifest.target) {
    throw ValueError(kVersionPlatformMismatch);
  }

  // 11. The index lists exactly the archive's files.
  const Json& files = index["files"];
  if (!files.is_object()) throw ValueError(kIndexMismatch);
  std::set<std::string> listed{kIndexName};
  for (const auto& [key, value] : files.items()) listed.insert(kPrefix + key);
  std::set<std::string> present;
  for (const auto& e : entries) present.insert(e.name);
  if (listed != present) throw ValueError(kIndexMismatch);

  // 12. Each listed file: metadata, then its digest, member by member. The
  // files are read as tasks, several at once when they are large, and the
  // outcomes are then settled in order, so the first member that breaks a
  // rule still decides the text. A member after one that failed is not
  // needed and is given up.
  std::unordered_map<std::string_view, const Entry*> by_name;
  for (const Entry& e : entries) by_name.emplace(e.name, &e);
  struct Task {
    std::string key;
    const Entry* entry;
    const Json* sha256;
    int mode;
  };
  std::vector<Task> tasks;
  bool bad_metadata = false;
  std::uint64_t task_bytes = 0;
  for (const auto& [key, value] : files.items()) {
    if (!value.is_object() || value.size() != 2 || !value.contains("sha256") || !value.contains("mode") ||
        !value["mode"].is_number_integer() || (value["mode"] != 420 && value["mode"] != 493)) {
      bad_metadata = true;
      break;
    }
    const Entry* entry = by_name.at(kPrefix + key);
    tasks.push_back({key, entry, &value["sha256"], value["mode"].get<int>()});
    task_bytes += entry->size;
  }
  struct Outcome {
    std::string contents;
    bool digest_matches = false;
    bool abandoned = false;
    std::exception_ptr error;
  };
  std::vector<Outcome> outcomes(tasks.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{tasks.size()};
  auto read_tasks = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= tasks.size() || k > first_failure.load()) return;
      const Task& task = tasks[k];
      Outcome& outcome = outcomes[k];
      try {
        Expanded x = expand(
            payload, *task.entry, true,
            [&] { return stop_on_digest() || k > first_failure.load(std::memory_order_relaxed); },
            std::move(outcome.contents));
        outcome.digest_matches = task.sha256->is_string() && task.sha256->get_ref<const std::string&>() == x.sha256;
        if (outcome.digest_matches) {
          outcome.contents = std::move(x.contents);
        } else {
          lower_to(first_failure, k);
        }
      } catch (const Abandoned&) {
        outcome.abandoned = true;
      } catch (...) {
        outcome.error = std::current_exception();
        lower_to(first_failure, k);
      }
    }
  };
  {
    Threads helpers;
    if (task_bytes >= kParallelBytes && tasks.size() > 1) {
      // The files' memory is taken on this thread: memory the helpers took
      // would come from their own heaps, which the allocator hands back to
      // the system sooner, so that the next large install pays for fresh
      // pages again.
      for (std::size_t k = 0; k < tasks.size(); ++k) outcomes[k].contents.reserve(tasks[k].entry->size);
      const unsigned wanted = std::min<unsigned>(
          {kMaxReaders, std::max(1u, std::thread::hardware_concurrency()), static_cast<unsigned>(tasks.size())});
      try {
        for (unsigned i = 1; i < wanted; ++i) helpers.list.emplace_back(read_tasks);
      } catch (const std::system_error&) {
        // Fewer helpers; the caller's thread reads whatever they do not.
      }
    }
    read_tasks();
  }
  ReleaseFiles result;
  result.reserve(tasks.size());
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    Outcome& outcome = outcomes[k];
    if (outcome.error) std::rethrow_exception(outcome.error);
    // No earlier member failed, so only the wrong digest gave it up.
    if (outcome.abandoned) throw Abandoned{};
    if (!outcome.digest_matches) throw ValueError(kFileChecksumMismatch);
    result.emplace_back(tasks[k].key, ReleaseFile{std::move(outcome.contents), tasks[k].mode});
  }
  if (bad_metadata) throw ValueError(kInvalidMetadata);

  // 13-14. The main executable, with its target's magic number.
  const std::string& target = manifest.target;
  const std::string exe = executable_relative(target);
  auto exe_it = std::find_if(result.begin(), result.end(), [&](const auto& f) { return f.first == exe; });
  if (exe_it == result.end() || exe_it->second.mode != 493) throw ValueError(kMissingExecutable);
  std::string_view head = exe_it->second.contents;
  if (target == "windows-x64") {
    if (head.substr(0, 2) != "MZ") throw ValueError(kNotWindowsExecutable);
  } else {
    std::string_view magic = head.substr(0, 4);
    if (magic != "\xCF\xFA\xED\xFE" && magic != "\xFE\xED\xFA\xCF" && magic != "\xCA\xFE\xBA\xBE") {
      throw ValueError(kNotMacExecutable);
    }
  }
  return result;
}

}  // namespace

ReleaseFiles native_files(std::string_view payload, const ReleaseManifest& manifest, const std::string& base) {
  // 1. The manifest's own rules, its target compared with itself.
  read_native_manifest(manifest_json(manifest), manifest.target, base);

  // 2. The bytes are the archive the manifest names, and nothing is read
  // from them before that is known. A large archive's digest is taken on a
  // helper thread while its entries are checked, since the two passes over
  // the archive are the bulk of the work; the checks stop as soon as the
  // digest turns out wrong, and the checksum still decides first.
  if (static_cast<std::int64_t>(payload.size()) != manifest.size) throw ValueError(kChecksumMismatch);
  const std::string& expected = manifest.sha256;
  std::atomic<bool> digest_wrong{false};
  if (payload.size() < kParallelBytes) {
    if (sha256_hex(payload) != expected) throw ValueError(kChecksumMismatch);
    return verified_files(payload, manifest, digest_wrong);
  }
  std::string digest;
  std::exception_ptr digest_failure;
  std::thread hasher;
  try {
    hasher = std::thread([&] {
      try {
        digest = sha256_hex(payload);
        if (digest != expected) digest_wrong = true;
      } catch (...) {
        digest_failure = std::current_exception();
        digest_wrong = true;
      }
    });
  } catch (const std::system_error&) {
    if (sha256_hex(payload) != expected) throw ValueError(kChecksumMismatch);
    return verified_files(payload, manifest, digest_wrong);
  }
  ReleaseFiles result;
  std::exception_ptr failure;
  try {
    result = verified_files(payload, manifest, digest_wrong);
  } catch (const Abandoned&) {
    // Only a wrong digest gives the checks up; it is reported below.
  } catch (...) {
    failure = std::current_exception();
  }
  hasher.join();
  if (digest_failure) std::rethrow_exception(digest_failure);
  if (digest != expected) throw ValueError(kChecksumMismatch);
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace corv::updates
