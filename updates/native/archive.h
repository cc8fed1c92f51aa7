// Release archive verification: the only way from downloaded bytes to files
// that may be written. An archive is accepted only when it is the one the
// manifest names, every entry is a plain file at a safe path below
// "Corvelle/", no settings or private data is inside, and the file index
// "Corvelle/release.json" lists exactly its files with their digests and
// modes. Nothing is written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updates/native/release.h"

namespace corv::updates {

inline constexpr const char* kChecksumMismatch = "Compiled release checksum mismatch.";
inline constexpr const char* kDuplicatePaths = "Duplicate compiled package paths.";
inline constexpr const char* kPackageTooLarge = "Compiled package is too large.";
inline constexpr const char* kUnsafePath = "Unsafe compiled package path.";
inline constexpr const char* kReservedPath = "Reserved compiled package path.";
inline constexpr const char* kLinksRejected = "Compiled package links/devices rejected.";
inline constexpr const char* kPrivateData = "Source or private data in compiled package.";
inline constexpr const char* kMissingIndex = "Missing compiled file index.";
inline constexpr const char* kIndexTooLarge = "Compiled file index too large.";
inline constexpr const char* kVersionPlatformMismatch = "Compiled package version/platform mismatch.";
inline constexpr const char* kIndexMismatch = "Compiled file index mismatch.";
inline constexpr const char* kInvalidMetadata = "Invalid compiled file metadata.";
inline constexpr const char* kFileChecksumMismatch = "Compiled file checksum mismatch.";
inline constexpr const char* kMissingExecutable = "Missing compiled executable.";
inline constexpr const char* kNotWindowsExecutable = "Not a Windows executable.";
inline constexpr const char* kNotMacExecutable = "Not a Mac executable.";
// Every failure to read the archive as ZIP begins with this text.
inline constexpr const char* kZipUnreadable = "Cannot read the compiled package: ";
inline constexpr const char* kZipNoEndRecord = "Cannot read the compiled package: its end record is missing.";
inline constexpr const char* kZipAmbiguous = "Cannot read the compiled package: its central directory is ambiguous.";
inline constexpr const char* kZipBadDirectory =
    "Cannot read the compiled package: the central directory cannot be read.";
inline constexpr const char* kZipBadExtraField =
    "Cannot read the compiled package: an entry's extra field runs past its record.";
inline constexpr const char* kZipBadName = "Cannot read the compiled package: an entry name is not valid UTF-8.";
inline constexpr const char* kEntrySizeMissing = "Cannot read the compiled package: an entry's 64-bit size is missing.";
inline constexpr const char* kEntryMethod =
    "Cannot read the compiled package: an entry is compressed with a method other than deflate.";
inline constexpr const char* kEntryEncrypted = "Cannot read the compiled package: an entry is encrypted.";
inline constexpr const char* kEntrySizeMismatch =
    "Cannot read the compiled package: an entry's size does not match its data.";
inline constexpr const char* kEntryTruncated = "Cannot read the compiled package: an entry is truncated.";
inline constexpr const char* kEntryDamaged =
    "Cannot read the compiled package: an entry's compressed data are damaged.";
inline constexpr const char* kEntryCrcMismatch =
    "Cannot read the compiled package: an entry's CRC-32 does not match its data.";
inline constexpr const char* kEntryLocalMismatch =
    "Cannot read the compiled package: an entry's local header does not match its directory record.";
inline constexpr const char* kEntryDescriptorMismatch =
    "Cannot read the compiled package: an entry's data descriptor does not match its directory record.";
inline constexpr const char* kEntryEndsEarly =
    "Cannot read the compiled package: an entry's data end before its recorded compressed size.";
inline constexpr const char* kEntryHoldsDescriptor =
    "Cannot read the compiled package: an entry's stored data hold a data descriptor of their own first bytes.";
inline constexpr const char* kZipUnaccounted =
    "Cannot read the compiled package: its listed entries do not account for every byte.";

inline constexpr std::size_t MAX_ENTRIES = 15000;
inline constexpr std::int64_t MAX_INDEX = 2097152;  // 2 MiB

struct ReleaseFile {
  std::string contents;
  int mode = 0;  // 420 (0644) or 493 (0755)
};

// Path inside the release (without "Corvelle/") to contents and mode, in the
// order of the file index.
using ReleaseFiles = std::vector<std::pair<std::string, ReleaseFile>>;

// The main executable's path inside a release of `target`.
std::string executable_relative(const std::string& target);

// Verifies `payload` against `manifest` and returns the release files.
// Throws the ValueError of the first broken rule; the ZIP reader's failures
// are ValueErrors beginning with kZipUnreadable, the JSON reader's
// ValueError(kNotJson). `base` is the feed folder the manifest is checked
// against.
ReleaseFiles native_files(std::string_view payload, const ReleaseManifest& manifest, const std::string& base = BASE);

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace corv::updates
