#include "testkit/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace corv::testkit {

namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data) {
  z_stream s{};
  if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

struct Record {
  std::string stored;  // the entry's data as written
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
};

Record record_of(const ZipEntry& e) {
  Record r;
  r.stored = e.raw ? *e.raw : e.deflate ? raw_deflate(e.data) : e.data;
  r.crc = e.crc.value_or(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
  r.size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
  r.flags = static_cast<std::uint16_t>((e.utf8 ? 0x0800 : 0) | (e.descriptor ? 0x0008 : 0) | e.flags);
  r.method = e.method.value_or(e.deflate ? 8 : 0);
  return r;
}

void central_record(std::string& central, const ZipEntry& e, const Record& r, std::uint32_t offset) {
  put32(central, 0x02014b50);
  put16(central, 0x031e);  // made by Unix
  put16(central, 20);
  put16(central, r.flags);
  put16(central, r.method);
  put16(central, 0);
  put16(central, 0x21);
  put32(central, r.crc);
  put32(central, static_cast<std::uint32_t>(r.stored.size()));
  put32(central, r.size);
  put16(central, static_cast<std::uint32_t>(e.name.size()));
  put16(central, static_cast<std::uint32_t>(e.extra.size()));
  put16(central, 0);
  put16(central, 0);
  put16(central, 0);
  put32(central, e.attributes);
  put32(central, offset);
  central += e.name;
  central += e.extra;
}

}  // namespace

std::string central_directory(const std::vector<ZipEntry>& entries, const std::vector<std::uint32_t>& offsets) {
  std::string central;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    central_record(central, entries[i], record_of(entries[i]), offsets.at(i));
  }
  return central;
}

std::string end_record(std::size_t count, std::uint32_t size, std::uint32_t offset, std::uint16_t comment_length) {
  std::string out;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(count));
  put16(out, static_cast<std::uint32_t>(count));
  put32(out, size);
  put32(out, offset);
  put16(out, comment_length);
  return out;
}

std::string local_entry(const ZipEntry& e) {
  const Record r = record_of(e);
  std::string out;
  const bool described = e.descriptor.has_value();
  const bool wide = described && e.descriptor->wide;
  const std::string& name = e.local.name ? *e.local.name : e.name;
  std::string extra = e.local.extra ? *e.local.extra : e.extra;
  if (wide && !e.local.extra) extra += std::string("\x01\x00\x10\x00", 4) + std::string(16, '\0');
  const std::uint32_t unknown = wide ? 0xFFFFFFFF : 0;
  put32(out, 0x04034b50);
  put16(out, 20);
  put16(out, e.local.flags.value_or(r.flags));
  put16(out, e.local.method.value_or(r.method));
  put16(out, 0);
  put16(out, 0x21);
  put32(out, e.local.crc.value_or(described ? 0 : r.crc));
  put32(out, e.local.compressed.value_or(described ? unknown : static_cast<std::uint32_t>(r.stored.size())));
  put32(out, e.local.size.value_or(described ? unknown : r.size));
  put16(out, static_cast<std::uint32_t>(name.size()));
  put16(out, static_cast<std::uint32_t>(extra.size()));
  out += name;
  out += extra;
  out += r.stored;
  if (described) {
    const ZipEntry::Descriptor& d = *e.descriptor;
    if (d.signature) put32(out, 0x08074b50);
    put32(out, d.crc.value_or(r.crc));
    for (std::uint64_t v : {std::uint64_t{r.stored.size()}, d.size.value_or(r.size)}) {
      put32(out, static_cast<std::uint32_t>(v));
      if (d.wide) put32(out, static_cast<std::uint32_t>(v >> 32));
    }
  }
  return out;
}

std::string build_zip_listing(const std::vector<ZipEntry>& entries, const std::vector<bool>& listed,
                              const std::string& prefix, const std::string& comment) {
  std::string out = prefix;
  std::string central;
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    out += local_entry(entries[i]);
    if (!listed.empty() && !listed.at(i)) continue;
    central_record(central, entries[i], record_of(entries[i]), offset);
    ++count;
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  out += end_record(count, static_cast<std::uint32_t>(central.size()), cd_offset,
                    static_cast<std::uint16_t>(comment.size()));
  out += comment;
  return out;
}

std::string build_zip(const std::vector<ZipEntry>& entries, const std::string& comment) {
  return build_zip_listing(entries, {}, "", comment);
}

ZipEntry hiding(ZipEntry entry, const ZipEntry& hidden) {
  const std::string deflated = raw_deflate(entry.data);
  std::string descriptor;
  put32(descriptor, 0x08074b50);
  put32(descriptor, record_of(entry).crc);
  put32(descriptor, static_cast<std::uint32_t>(deflated.size()));
  put32(descriptor, static_cast<std::uint32_t>(entry.data.size()));
  entry.raw = deflated + descriptor + local_entry(hidden);
  entry.method = 8;
  return entry;
}

ZipEntry stored_hiding(ZipEntry entry, const ZipEntry& hidden, bool wide) {
  std::string descriptor;
  put32(descriptor, 0x08074b50);
  put32(descriptor, record_of(entry).crc);
  const auto size = static_cast<std::uint32_t>(entry.data.size());
  for (int i = 0; i < 2; ++i) {
    put32(descriptor, size);
    if (wide) put32(descriptor, 0);
  }
  entry.data += descriptor + local_entry(hidden);
  entry.deflate = false;
  entry.raw.reset();
  entry.method.reset();
  entry.descriptor = ZipEntry::Descriptor{true, wide, {}, {}};
  return entry;
}

}  // namespace corv::testkit
