#include "settings/loop_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/dialogs.h"
#include "settings/files.h"

namespace corv::settings {

namespace {

constexpr std::array<std::string_view, 6> kKeyNames{"etc", "cash", "item", "open", "confirm_header", "confirm_ok"};

// The members in the order the writer puts them.
constexpr std::array<const char*, 7> kMembers{"version", "rect",    "captures",      "quantity",
                                              "price",   "confirm", "sale_reference"};

constexpr long long kEdgeLimit = 100000;
constexpr std::size_t kMaskLength = 2130;
constexpr long long kQuantityLimit = 32767;
constexpr long long kPriceLimit = 2147483647;

std::size_t sample_size(LoopKey key) { return key == LoopKey::item ? 400 : 48; }

bool is_integer(const Json& v) { return v.is_number_integer(); }  // booleans are not numbers here

// The value of a JSON integer, clamped so that range tests still refuse it.
long long integer_of(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > 1'000'000'000'000ULL ? 1'000'000'000'000LL : static_cast<long long>(u);
  }
  return v.get<std::int64_t>();
}

bool exact_keys(const Json& v, std::initializer_list<const char*> keys) {
  if (!v.is_object() || v.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return v.contains(k); });
}

// The rules below hold for a stored value and for a record alike, so both
// readings run them in the same order.

void check_amount(const std::string& text, bool complete, long long limit) {
  if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw ValueError(kLoopDigits);
  }
  if (complete || !text.empty()) {
    const long long n = text.empty() ? 0 : std::stoll(text);
    if (n < 1 || n > limit) throw ValueError(kLoopRange);
  }
}

// Both bounds, never a magnitude: the most negative integer has none.
bool edge_valid(long long edge) { return -kEdgeLimit <= edge && edge <= kEdgeLimit; }

void check_rect(const desktop::WindowRect& r) {
  for (const int edge : {r.left, r.top, r.right, r.bottom}) {
    if (!edge_valid(edge)) throw ValueError(kLoopLayout);
  }
  if (!(r.left < r.right && r.top < r.bottom)) throw ValueError(kLoopLayout);
}

bool inside(const std::optional<desktop::WindowRect>& r, long long x, long long y) {
  return r && r->left <= x && x < r->right && r->top <= y && y < r->bottom;
}

bool channel_valid(long long v) { return 0 <= v && v <= 255; }

bool mask_valid(const std::string& s) {
  return s.size() == kMaskLength && std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '1'; });
}

// --- from a stored value ---

const std::string& text_or(const Json& v, const char* error) {
  if (!v.is_string()) throw ValueError(error);
  return v.get_ref<const std::string&>();
}

std::optional<desktop::WindowRect> rect_of(const Json& r) {
  if (!r.is_array() || (r.size() != 0 && r.size() != 4)) throw ValueError(kLoopLayout);
  if (r.empty()) return std::nullopt;
  std::array<int, 4> box{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!is_integer(r[i]) || !edge_valid(integer_of(r[i]))) throw ValueError(kLoopLayout);
    box[i] = static_cast<int>(integer_of(r[i]));
  }
  const desktop::WindowRect rect{box[0], box[1], box[2], box[3]};
  check_rect(rect);
  return rect;
}

LoopCapture capture_of(LoopKey key, const Json& value, const std::optional<desktop::WindowRect>& rect) {
  if (!exact_keys(value, {"point", "sample"})) throw ValueError(kLoopCapture);
  const Json& p = value.at("point");
  if (!(p.is_array() && p.size() == 2 && is_integer(p[0]) && is_integer(p[1]) &&
        inside(rect, integer_of(p[0]), integer_of(p[1])))) {
    throw ValueError(kLoopOutside);
  }
  LoopCapture out{{static_cast<int>(integer_of(p[0])), static_cast<int>(integer_of(p[1]))}, {}};
  const Json& sample = value.at("sample");
  if (!sample.is_array() || sample.size() != sample_size(key)) throw ValueError(kLoopSample);
  out.sample.reserve(sample.size());
  for (const Json& c : sample) {
    if (!c.is_array() || c.size() != 3) throw ValueError(kLoopSample);
    std::array<int, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!is_integer(c[i]) || !channel_valid(integer_of(c[i]))) throw ValueError(kLoopSample);
      rgb[i] = static_cast<int>(integer_of(c[i]));
    }
    out.sample.push_back({rgb[0], rgb[1], rgb[2]});
  }
  return out;
}

std::optional<SaleReference> reference_of(const Json& ref) {
  if (ref.is_null()) return std::nullopt;
  if (!exact_keys(ref, {"quantity", "price", "quantity_mask", "price_mask"})) throw ValueError(kLoopReference);
  SaleReference out;
  for (auto [key, field] : {std::pair{"quantity", &out.quantity}, std::pair{"price", &out.price},
                            std::pair{"quantity_mask", &out.quantity_mask}, std::pair{"price_mask", &out.price_mask}}) {
    *field = text_or(ref.at(key), kLoopReference);
  }
  if (!mask_valid(out.quantity_mask) || !mask_valid(out.price_mask)) throw ValueError(kLoopReference);
  return out;
}

Number version_of(const Json& v) {
  if (v.is_number_unsigned()) return Number(v.get<std::uint64_t>());
  if (v.is_number_integer()) return Number(v.get<std::int64_t>());
  return Number(v.get<double>());
}

// --- the written form ---

Json point_json(const desktop::Point& p) { return Json::array({p.x, p.y}); }

Json colours_json(const std::vector<desktop::Rgb>& colours) {
  Json out = Json::array();
  for (const desktop::Rgb& c : colours) out.push_back(Json::array({c.r, c.g, c.b}));
  return out;
}

Json rect_json(const std::optional<desktop::WindowRect>& r) {
  return r ? Json::array({r->left, r->top, r->right, r->bottom}) : Json::array();
}

}  // namespace

std::string_view loop_key_name(LoopKey key) { return kKeyNames.at(static_cast<std::size_t>(key)); }

std::optional<LoopKey> parse_loop_key(std::string_view name) {
  const auto* it = std::find(kKeyNames.begin(), kKeyNames.end(), name);
  if (it == kKeyNames.end()) return std::nullopt;
  return static_cast<LoopKey>(it - kKeyNames.begin());
}

const LoopCapture* LoopSettings::capture(LoopKey key) const {
  for (const auto& [k, c] : captures) {
    if (k == key) return &c;
  }
  return nullptr;
}

void LoopSettings::set_capture(LoopKey key, LoopCapture capture) {
  for (auto& [k, c] : captures) {
    if (k == key) {
      c = std::move(capture);
      return;
    }
  }
  captures.emplace_back(key, std::move(capture));
}

Json LoopSettings::to_json() const {
  // Room made first: an object's members are copied whole, colour lists
  // and all, each time its storage grows.
  Json members = Json::object();
  members.get_ref<Json::object_t&>().reserve(kMembers.size());
  members["version"] = version.to_json();
  members["rect"] = rect_json(rect);
  Json taken = Json::object();
  taken.get_ref<Json::object_t&>().reserve(captures.size());
  for (const auto& [key, c] : captures) {
    taken[std::string(loop_key_name(key))] =
        Json::object({{"point", point_json(c.point)}, {"sample", colours_json(c.sample)}});
  }
  members["captures"] = std::move(taken);
  members["quantity"] = quantity;
  members["price"] = price;
  members["confirm"] = confirm;
  members["sale_reference"] = sale_reference ? Json::object({{"quantity", sale_reference->quantity},
                                                             {"price", sale_reference->price},
                                                             {"quantity_mask", sale_reference->quantity_mask},
                                                             {"price_mask", sale_reference->price_mask}})
                                             : Json(nullptr);
  if (order.empty()) return members;
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(order.size());
  for (const std::string& key : order) out[key] = std::move(members.at(key));
  return out;
}

LoopSettings LoopSettings::from_json(const Json& value) {
  if (!value.is_object() || value.size() != kMembers.size() ||
      !std::all_of(kMembers.begin(), kMembers.end(), [&](const char* k) { return value.contains(k); })) {
    throw ValueError(kLoopInvalid);
  }
  const Json& version = value.at("version");
  if (!version.is_number() || version.get<double>() != 1.0) throw ValueError(kLoopInvalid);
  LoopSettings out;
  out.version = version_of(version);
  if (!value.at("confirm").is_boolean()) throw ValueError(kLoopConfirm);
  out.confirm = value.at("confirm").get<bool>();
  out.quantity = text_or(value.at("quantity"), kLoopDigits);
  check_amount(out.quantity, false, kQuantityLimit);
  out.price = text_or(value.at("price"), kLoopDigits);
  check_amount(out.price, false, kPriceLimit);
  out.rect = rect_of(value.at("rect"));

  const Json& captures = value.at("captures");
  if (!captures.is_object()) throw ValueError(kLoopCaptures);
  std::vector<LoopKey> keys;
  for (const auto& item : captures.items()) {
    const std::optional<LoopKey> key = parse_loop_key(item.key());
    if (!key) throw ValueError(kLoopCaptures);
    keys.push_back(*key);
  }
  std::size_t i = 0;
  for (const auto& item : captures.items()) {
    out.captures.emplace_back(keys[i], capture_of(keys[i], item.value(), out.rect));
    ++i;
  }
  out.sale_reference = reference_of(value.at("sale_reference"));

  std::vector<std::string> order;
  for (const auto& item : value.items()) order.push_back(item.key());
  if (!std::equal(order.begin(), order.end(), kMembers.begin(), kMembers.end())) out.order = std::move(order);
  return out;
}

LoopSettings default_loop_settings() { return LoopSettings{}; }

const LoopSettings& validate_loop_settings(const LoopSettings& value, bool complete,
                                           const std::optional<desktop::WindowRect>& rect) {
  if (value.version.value() != 1.0) throw ValueError(kLoopInvalid);
  check_amount(value.quantity, complete, kQuantityLimit);
  check_amount(value.price, complete, kPriceLimit);
  if (value.rect) check_rect(*value.rect);
  for (const auto& [key, c] : value.captures) {
    if (!inside(value.rect, c.point.x, c.point.y)) throw ValueError(kLoopOutside);
    const bool colours = c.sample.size() == sample_size(key) &&
                         std::all_of(c.sample.begin(), c.sample.end(), [](const desktop::Rgb& rgb) {
                           return channel_valid(rgb.r) && channel_valid(rgb.g) && channel_valid(rgb.b);
                         });
    if (!colours) throw ValueError(kLoopSample);
  }
  const std::optional<SaleReference>& ref = value.sale_reference;
  if (ref && !(mask_valid(ref->quantity_mask) && mask_valid(ref->price_mask))) throw ValueError(kLoopReference);
  if (!complete) return value;

  if (!ref || ref->quantity != value.quantity || ref->price != value.price) throw ValueError(kLoopReferenceMismatch);
  std::vector<LoopKey> needed{LoopKey::etc, LoopKey::cash, LoopKey::item, LoopKey::open};
  if (value.confirm) {
    needed.push_back(LoopKey::confirm_header);
    needed.push_back(LoopKey::confirm_ok);
  }
  for (const LoopKey key : needed) {
    if (!value.capture(key)) throw ValueError(kLoopMissingCaptures);
  }
  if (rect && value.rect != rect) throw ValueError(kLoopLayoutChanged);
  return value;
}

std::optional<LoopSettings> load_loop_settings(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kLoopCap) return std::nullopt;
  auto bytes = read_capped(path, kLoopCap);
  if (!bytes) return std::nullopt;
  auto doc = read_json_utf8(*bytes);
  if (!doc) return std::nullopt;
  try {
    return LoopSettings::from_json(*doc);
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

LoopSettings read_loop_settings(const std::filesystem::path& path) {
  auto loaded = load_loop_settings(path);
  return loaded ? std::move(*loaded) : default_loop_settings();
}

LoopSettings move_loop_captures(const LoopSettings& config, const desktop::WindowRect& rect) {
  if (!config.rect) throw ValueError(kGameSizeChanged);
  const Offset offset = window_offset(*config.rect, rect);
  LoopSettings out = config;
  out.rect = rect;
  for (auto& [key, c] : out.captures) c.point = {c.point.x + offset.dx, c.point.y + offset.dy};
  return out;
}

namespace {

// The written form of to_json(), laid out as write_json lays it out, with
// the colour lists written straight from the record: as a JSON tree they
// cost two blocks of memory per colour, several thousand per save.
void append_json(std::string& out, const Json& value) { out += write_json(value); }

void append_whole(std::string& out, int n) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void append_captures(std::string& out, const std::vector<std::pair<LoopKey, LoopCapture>>& captures) {
  out += '{';
  bool first = true;
  for (const auto& [key, c] : captures) {
    if (!first) out += ", ";
    first = false;
    append_json(out, Json(std::string(loop_key_name(key))));
    out += ": {\"point\": [";
    append_whole(out, c.point.x);
    out += ", ";
    append_whole(out, c.point.y);
    out += "], \"sample\": [";
    for (std::size_t i = 0; i < c.sample.size(); ++i) {
      if (i > 0) out += ", ";
      out += '[';
      append_whole(out, c.sample[i].r);
      out += ", ";
      append_whole(out, c.sample[i].g);
      out += ", ";
      append_whole(out, c.sample[i].b);
      out += ']';
    }
    out += "]}";
  }
  out += '}';
}

void append_member(std::string& out, const LoopSettings& config, std::string_view key) {
  if (key == "version") {
    append_json(out, config.version.to_json());
  } else if (key == "rect") {
    append_json(out, rect_json(config.rect));
  } else if (key == "captures") {
    append_captures(out, config.captures);
  } else if (key == "quantity") {
    append_json(out, config.quantity);
  } else if (key == "price") {
    append_json(out, config.price);
  } else if (key == "confirm") {
    out += config.confirm ? "true" : "false";
  } else if (key == "sale_reference") {
    const auto& ref = config.sale_reference;
    append_json(out, ref ? Json::object({{"quantity", ref->quantity},
                                         {"price", ref->price},
                                         {"quantity_mask", ref->quantity_mask},
                                         {"price_mask", ref->price_mask}})
                         : Json(nullptr));
  }
}

// Whether `order` names each member once: as a file gives it.
bool members_in_some_order(const std::vector<std::string>& order) {
  return order.size() == kMembers.size() && std::all_of(kMembers.begin(), kMembers.end(), [&](const char* key) {
           return std::count(order.begin(), order.end(), key) == 1;
         });
}

}  // namespace

std::string loop_settings_bytes(const LoopSettings& config) {
  if (!config.order.empty() && !members_in_some_order(config.order)) {
    // Not an order a file could give: the tree says what it means.
    std::string bytes = write_json(config.to_json());
    if (bytes.size() > kLoopCap) throw ValueError(kLoopTooLarge);
    return bytes;
  }
  std::string bytes;
  bytes.reserve(kLoopCap / 2);
  bytes += '{';
  bool first = true;
  auto member = [&](std::string_view key) {
    if (!first) bytes += ", ";
    first = false;
    append_json(bytes, Json(std::string(key)));
    bytes += ": ";
    append_member(bytes, config, key);
  };
  if (config.order.empty()) {
    for (const char* key : kMembers) member(key);
  } else {
    for (const std::string& key : config.order) member(key);
  }
  bytes += '}';
  if (bytes.size() > kLoopCap) throw ValueError(kLoopTooLarge);
  return bytes;
}

void write_loop_settings(const std::filesystem::path& path, const LoopSettings& config) {
  validate_loop_settings(config);
  // A file that no longer loads is kept aside rather than overwritten.
  write_loop_settings_bytes(path, loop_settings_bytes(config));
}

void write_loop_settings_bytes(const std::filesystem::path& path, std::string_view bytes) {
  replace_keeping_unloadable(path, bytes, kBytesPrefix,
                             [](const std::filesystem::path& p) { return load_loop_settings(p).has_value(); });
}

}  // namespace corv::settings
