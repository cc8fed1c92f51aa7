#include "updates/native/archive.h"

#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/utf8.h"
#include "updates/native/casefold.h"
#include "updates/native/data.h"

namespace corv::updates {

namespace {

constexpr const char* kIndexName = "Corvelle/release.json";
constexpr const char* kPrefix = "Corvelle/";
// Files this large are worth a thread of their own for their digest.
constexpr std::size_t kParallelHashBytes = 1 << 20;

[[noreturn]] void zip_failure(const std::string& detail) {
  throw ValueError(std::string(kZipUnreadable) + detail);
}

[[noreturn]] void zip_failure(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  zip_failure(text);
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::uint32_t le32(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint64_t le64(std::string_view b, std::size_t at) {
  return le32(b, at) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// Code page 437 from 0x80 on; below that it is ASCII.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct StoredName {
  std::string_view bytes;
  bool utf8 = false;  // general-purpose flag bit 11
};

// The entry names exactly as stored in the central directory, with their
// encoding flag. The ZIP reader hides a NUL inside a name and prefers a
// Unicode Path extra field to the stored name, so every path rule works on
// these instead. Nothing when the directory cannot be walked.
std::optional<std::vector<StoredName>> stored_names(std::string_view z) {
  if (z.size() < 22) return std::nullopt;
  std::size_t eocd = std::string_view::npos;
  std::size_t lowest = z.size() >= 22 + 65535 ? z.size() - 22 - 65535 : 0;
  for (std::size_t at = z.size() - 22;; --at) {
    if (le32(z, at) == 0x06054b50) {
      eocd = at;
      break;
    }
    if (at == lowest) break;
  }
  if (eocd == std::string_view::npos) return std::nullopt;
  std::uint64_t count = le16(z, eocd + 10);
  std::uint64_t offset = le32(z, eocd + 16);
  if ((count == 0xFFFF || offset == 0xFFFFFFFF) && eocd >= 20 && le32(z, eocd - 20) == 0x07064b50) {
    std::uint64_t at = le64(z, eocd - 20 + 8);
    if (at > z.size() - 56 || le32(z, at) != 0x06064b50) return std::nullopt;
    count = le64(z, at + 32);
    offset = le64(z, at + 48);
  }
  std::vector<StoredName> names;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (offset > z.size() || z.size() - offset < 46 || le32(z, offset) != 0x02014b50) {
      return std::nullopt;
    }
    std::uint64_t name_len = le16(z, offset + 28);
    std::uint64_t rest = name_len + le16(z, offset + 30) + le16(z, offset + 32);
    if (z.size() - offset - 46 < rest) return std::nullopt;
    names.push_back({z.substr(offset + 46, name_len), (le16(z, offset + 8) & 0x0800) != 0});
    offset += 46 + rest;
  }
  return names;
}

// The name as the ZIP format defines it: UTF-8 when flagged, else code
// page 437. Nothing for a flagged name that is not UTF-8.
std::optional<std::string> decoded_name(const StoredName& stored) {
  if (stored.utf8) {
    if (!valid_utf8(stored.bytes)) return std::nullopt;
    return std::string(stored.bytes);
  }
  std::string out;
  out.reserve(stored.bytes.size());
  for (char c : stored.bytes) {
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
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
        stem[3] >= '1' && stem[3] <= '9') {
      return true;
    }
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

struct Entry {
  std::string name;
  std::int64_t size = 0;
  std::uint32_t attributes = 0;
};

// The whole entry, which must expand to exactly its declared size and match
// its CRC-32; the reader checks both as the data is read to its end.
std::string expand(zip_t* z, zip_uint64_t index, std::int64_t size) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr) zip_failure(zip_strerror(z));
  std::string out(static_cast<std::size_t>(size), '\0');
  std::size_t have = 0;
  bool failed = false;
  while (have < out.size()) {
    zip_int64_t n = zip_fread(f, out.data() + have, out.size() - have);
    if (n <= 0) {
      failed = true;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  char probe;
  if (!failed && zip_fread(f, &probe, 1) != 0) failed = true;
  std::string error = failed ? zip_file_strerror(f) : "";
  if (zip_fclose(f) != 0 && !failed) {
    failed = true;
    error = "entry data are damaged";
  }
  if (failed) zip_failure(error.empty() ? "entry data are damaged" : error);
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string executable_relative(const std::string& target) {
  return target == "windows-x64" ? "Corvelle.exe" : "Corvelle.app/Contents/MacOS/Corvelle";
}

namespace {

ReleaseFiles verified_files(std::string_view payload, const ReleaseManifest& manifest) {
  // 3. Open from memory and list the entries in central-directory order.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(payload.data(), payload.size(), 0, &error);
  if (source == nullptr) zip_failure(&error);
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    zip_failure(&error);
  }
  zip_error_fini(&error);
  zip_t* z = archive.get();
  zip_int64_t count = zip_get_num_entries(z, 0);
  auto stored = stored_names(payload);
  if (count < 0 || !stored || stored->size() != static_cast<std::uint64_t>(count)) {
    zip_failure("the central directory cannot be read");
  }
  std::vector<Entry> entries(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    Entry& e = entries[index];
    zip_stat_t st;
    zip_uint8_t system = 0;
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_file_get_external_attributes(z, index, 0, &system, &e.attributes) != 0) {
      zip_failure(zip_strerror(z));
    }
    auto name = decoded_name((*stored)[index]);
    if (!name) zip_failure("an entry name is not valid UTF-8");
    e.name = std::move(*name);
    e.size = static_cast<std::int64_t>(std::min<zip_uint64_t>(st.size, INT64_MAX));
  }

  // 4. Entry count and names that a case-insensitive disk would merge.
  if (entries.size() > MAX_ENTRIES) throw ValueError(kDuplicatePaths);
  {
    std::unordered_set<std::string> folded;
    for (const auto& e : entries) {
      if (!folded.insert(*casefold(e.name)).second) throw ValueError(kDuplicatePaths);
    }
  }

  // 5. Declared sizes, before anything is expanded.
  std::int64_t total = 0;
  for (const auto& e : entries) {
    if (e.size > MAX_ARCHIVE) throw ValueError(kPackageTooLarge);
    total += e.size;
    if (total > MAX_EXPANDED) throw ValueError(kPackageTooLarge);
  }

  // 6. Each entry's path, name and type; the first entry that breaks a rule
  // decides the text.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (unsafe_path(e.name, (*stored)[i].bytes)) throw ValueError(kUnsafePath);
    if (reserved_path(e.name)) throw ValueError(kReservedPath);
    std::uint32_t type = (e.attributes >> 16) & 0170000;
    if (type != 0 && type != 0100000) throw ValueError(kLinksRejected);
    if (private_data(e.name)) throw ValueError(kPrivateData);
  }

  // 7-9. The file index.
  auto index_it = std::find_if(entries.begin(), entries.end(),
                               [](const Entry& e) { return e.name == kIndexName; });
  if (index_it == entries.end()) throw ValueError(kMissingIndex);
  if (index_it->size > MAX_INDEX) throw ValueError(kIndexTooLarge);
  auto index_pos = static_cast<zip_uint64_t>(index_it - entries.begin());
  Json index = read_update_json(expand(z, index_pos, index_it->size));

  // 10. Same release and target as the manifest.
  if (!index.is_object() || index.size() != 3 || !index.contains("version") ||
      !index.contains("target") || !index.contains("files") ||
      index["version"] != manifest.version || index["target"] != manifest.target) {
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

  // 12. Each listed file: metadata, then its digest. Large files are hashed
  // on a helper thread while the next entry is expanded; the outcomes are
  // then settled member by member, so the first member that breaks a rule
  // still decides the text.
  std::unordered_map<std::string, zip_uint64_t> position;
  for (std::size_t i = 0; i < entries.size(); ++i) position.emplace(entries[i].name, i);
  ReleaseFiles result;
  result.reserve(files.size());  // contents must not move while being hashed
  std::vector<std::future<std::string>> digests;
  std::vector<const Json*> wanted;
  std::exception_ptr stopped;
  for (const auto& [key, value] : files.items()) {
    try {
      if (!value.is_object() || value.size() != 2 || !value.contains("sha256") ||
          !value.contains("mode") || !value["mode"].is_number_integer() ||
          (value["mode"] != 420 && value["mode"] != 493)) {
        throw ValueError(kInvalidMetadata);
      }
      zip_uint64_t at = position.at(kPrefix + key);
      result.emplace_back(key, ReleaseFile{expand(z, at, entries[at].size), value["mode"].get<int>()});
    } catch (...) {
      stopped = std::current_exception();
      break;
    }
    const std::string& contents = result.back().second.contents;
    wanted.push_back(&value["sha256"]);
    if (contents.size() >= kParallelHashBytes) {
      // At most two digests run beside the reader.
      if (digests.size() >= 2) digests[digests.size() - 2].wait();
      digests.push_back(std::async(std::launch::async, [&contents] { return sha256_hex(contents); }));
    } else {
      std::promise<std::string> done;
      done.set_value(sha256_hex(contents));
      digests.push_back(done.get_future());
    }
  }
  for (std::size_t i = 0; i < digests.size(); ++i) {
    if (*wanted[i] != digests[i].get()) throw ValueError(kFileChecksumMismatch);
  }
  if (stopped) std::rethrow_exception(stopped);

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

ReleaseFiles native_files(std::string_view payload, const ReleaseManifest& manifest,
                          const std::string& base) {
  // 1. The manifest's own rules, its target compared with itself.
  read_native_manifest(manifest_json(manifest), manifest.target, base);

  // 2. The bytes are the archive the manifest names. The digest is taken on
  // a helper thread while the entries are read, since the two passes over
  // the archive are the bulk of the work; the checksum still decides first.
  if (static_cast<std::int64_t>(payload.size()) != manifest.size) throw ValueError(kChecksumMismatch);
  const std::string& expected = manifest.sha256;
  std::string digest;
  std::thread hasher;
  try {
    hasher = std::thread([&] { digest = sha256_hex(payload); });
  } catch (const std::system_error&) {
    digest = sha256_hex(payload);
  }
  ReleaseFiles result;
  std::exception_ptr failure;
  try {
    result = verified_files(payload, manifest);
  } catch (...) {
    failure = std::current_exception();
  }
  if (hasher.joinable()) hasher.join();
  if (digest != expected) throw ValueError(kChecksumMismatch);
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace corv::updates
