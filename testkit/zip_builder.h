// Builds ZIP archives byte by byte for tests, with every field a test may
// want to get wrong: names (any bytes), the UTF-8 flag, external attributes,
// declared sizes and the compression method.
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
  bool utf8 = false;                              // general-purpose flag bit 11
  std::uint32_t attributes = 0100644u << 16;      // external attributes
  std::optional<std::uint32_t> declared_size;     // replaces the true size
  std::optional<std::uint32_t> crc;               // replaces the true CRC-32
  std::string extra;                              // extra field, local and central
};

std::string build_zip(const std::vector<ZipEntry>& entries);

}  // namespace corv::testkit
