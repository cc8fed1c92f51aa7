// The stored form of the template tables and the JSON form of one template.
#include <zlib.h>

#include <array>
#include <stdexcept>

#include "recognition/tables.h"

namespace corv::recognition {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string inflate_bytes(std::string_view deflated) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error("zlib: cannot start inflating");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  zs.avail_in = static_cast<uInt>(deflated.size());
  std::string out;
  std::array<char, 16384> chunk{};
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  const bool ended = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!ended) throw std::runtime_error("zlib: malformed or truncated stream");
  return out;
}

std::string deflate_bytes(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib: cannot deflate");
  }
  out.resize(size);
  return out;
}

Point pair_from_json(const nlohmann::ordered_json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) {
    throw std::runtime_error("template: a pair must be two integers");
  }
  return Point{v[0].get<int>(), v[1].get<int>()};
}

std::vector<Point> points_from_json(const nlohmann::ordered_json& v) {
  if (!v.is_array()) throw std::runtime_error("template: a point list must be an array");
  std::vector<Point> out;
  out.reserve(v.size());
  for (const auto& p : v) out.push_back(pair_from_json(p));
  if (out.size() > kMaxFeaturePoints) throw std::runtime_error("template: too many points");
  return out;
}

nlohmann::ordered_json pair_to_json(Point p) { return nlohmann::ordered_json::array({p.x, p.y}); }

nlohmann::ordered_json points_to_json(const std::vector<Point>& points) {
  auto out = nlohmann::ordered_json::array();
  for (Point p : points) out.push_back(pair_to_json(p));
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) throw std::runtime_error("base64: length is not a multiple of 4");
  std::array<int, 256> value{};
  value.fill(-1);
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char ch = text[i + k];
      if (ch == '=' && last && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int d = value[static_cast<unsigned char>(ch)];
      if (d < 0 || pad > 0) throw std::runtime_error("base64: unexpected character");
      v = (v << 6) | static_cast<unsigned>(d);
    }
    out += static_cast<char>((v >> 16) & 255);
    if (pad < 2) out += static_cast<char>((v >> 8) & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
  }
  return out;
}

nlohmann::ordered_json decode_stored_table(std::string_view stored) {
  try {
    return nlohmann::ordered_json::parse(inflate_bytes(base64_decode(stored)));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("template table: ") + e.what());
  }
}

std::string encode_stored_table(const nlohmann::ordered_json& document) {
  return base64_encode(deflate_bytes(document.dump()));
}

TextFeature feature_from_json(const nlohmann::ordered_json& o) {
  if (!o.is_object()) throw std::runtime_error("template: a feature must be an object");
  auto integer = [&o](const char* key) {
    const auto& v = o.at(key);
    if (!v.is_number_integer()) throw std::runtime_error(std::string("template: ") + key + " must be an integer");
    return v.get<int>();
  };
  TextFeature f;
  try {
    f.width = integer("width");
    f.height = integer("height");
    f.offset = pair_from_json(o.at("offset"));
    f.panel_width = integer("panel_width");
    if (o.contains("ok_offset")) f.ok_offset = pair_from_json(o.at("ok_offset"));
    if (o.contains("field_offset")) f.field_offset = pair_from_json(o.at("field_offset"));
    if (o.contains("height_range")) {
      const Point r = pair_from_json(o.at("height_range"));
      f.height_range = std::make_pair(r.x, r.y);
    }
    f.on = points_from_json(o.at("on"));
    f.off = points_from_json(o.at("off"));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("template: ") + e.what());
  }
  return f;
}

nlohmann::ordered_json feature_to_json(const TextFeature& f) {
  nlohmann::ordered_json o;
  o["width"] = f.width;
  o["height"] = f.height;
  o["offset"] = pair_to_json(f.offset);
  o["panel_width"] = f.panel_width;
  if (f.ok_offset) o["ok_offset"] = pair_to_json(*f.ok_offset);
  if (f.field_offset) o["field_offset"] = pair_to_json(*f.field_offset);
  if (f.height_range)
    o["height_range"] = nlohmann::ordered_json::array({f.height_range->first, f.height_range->second});
  o["on"] = points_to_json(f.on);
  o["off"] = points_to_json(f.off);
  return o;
}

}  // namespace corv::recognition
