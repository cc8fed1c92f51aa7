#include "settings/loop_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/dialogs.h"
#include "settings/files.h"

namespace corv::settings {

namespace {

constexpr std::array<const char*, 7> kKeys{"version", "rect",    "captures",      "quantity",
                                           "price",   "confirm", "sale_reference"};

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

void check_amount(const Json& value, bool complete, long long limit) {
  if (!value.is_string()) throw ValueError(kLoopDigits);
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw ValueError(kLoopDigits);
  }
  if (complete || !text.empty()) {
    const long long n = text.empty() ? 0 : std::stoll(text);
    if (n < 1 || n > limit) throw ValueError(kLoopRange);
  }
}

bool colours_valid(const Json& sample, std::size_t count) {
  if (!sample.is_array() || sample.size() != count) return false;
  for (const Json& c : sample) {
    if (!c.is_array() || c.size() != 3) return false;
    for (const Json& ch : c) {
      if (!is_integer(ch)) return false;
      const long long v = integer_of(ch);
      if (v < 0 || v > 255) return false;
    }
  }
  return true;
}

bool mask_valid(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 2130 && std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '1'; });
}

}  // namespace

LoopSettings default_loop_settings() {
  Json out = Json::object();
  out["version"] = 1;
  out["rect"] = Json::array();
  out["captures"] = Json::object();
  out["quantity"] = "1";
  out["price"] = "";
  out["confirm"] = true;
  out["sale_reference"] = nullptr;
  return out;
}

const LoopSettings& validate_loop_settings(const LoopSettings& value, bool complete,
                                           const std::optional<desktop::WindowRect>& rect) {
  if (!value.is_object() || value.size() != kKeys.size() ||
      !std::all_of(kKeys.begin(), kKeys.end(), [&](const char* k) { return value.contains(k); })) {
    throw ValueError(kLoopInvalid);
  }
  const Json& version = value.at("version");
  if (!version.is_number() || version.get<double>() != 1.0) throw ValueError(kLoopInvalid);
  if (!value.at("confirm").is_boolean()) throw ValueError(kLoopConfirm);
  check_amount(value.at("quantity"), complete, 32767);
  check_amount(value.at("price"), complete, 2147483647);

  const Json& r = value.at("rect");
  if (!r.is_array() || (r.size() != 0 && r.size() != 4)) throw ValueError(kLoopLayout);
  std::vector<long long> box;
  for (const Json& v : r) {
    // Both bounds, never a magnitude: the most negative integer has none.
    if (!is_integer(v)) throw ValueError(kLoopLayout);
    const long long edge = integer_of(v);
    if (edge < -100000 || edge > 100000) throw ValueError(kLoopLayout);
    box.push_back(edge);
  }
  if (box.size() == 4 && !(box[0] < box[2] && box[1] < box[3])) throw ValueError(kLoopLayout);

  const Json& captures = value.at("captures");
  if (!captures.is_object()) throw ValueError(kLoopCaptures);
  for (const auto& [name, capture] : captures.items()) {
    if (std::find(LOOP_KEYS.begin(), LOOP_KEYS.end(), name) == LOOP_KEYS.end()) throw ValueError(kLoopCaptures);
  }
  for (const auto& [name, capture] : captures.items()) {
    if (!exact_keys(capture, {"point", "sample"})) throw ValueError(kLoopCapture);
    const Json& p = capture.at("point");
    const bool inside = box.size() == 4 && p.is_array() && p.size() == 2 && is_integer(p[0]) && is_integer(p[1]) &&
                        box[0] <= integer_of(p[0]) && integer_of(p[0]) < box[2] && box[1] <= integer_of(p[1]) &&
                        integer_of(p[1]) < box[3];
    if (!inside) throw ValueError(kLoopOutside);
    if (!colours_valid(capture.at("sample"), name == "item" ? 400 : 48)) throw ValueError(kLoopSample);
  }

  const Json& ref = value.at("sale_reference");
  if (!ref.is_null()) {
    if (!exact_keys(ref, {"quantity", "price", "quantity_mask", "price_mask"}) || !ref.at("quantity").is_string() ||
        !ref.at("price").is_string() || !mask_valid(ref.at("quantity_mask")) || !mask_valid(ref.at("price_mask"))) {
      throw ValueError(kLoopReference);
    }
  }
  if (!complete) return value;

  if (ref.is_null() || ref.at("quantity") != value.at("quantity") || ref.at("price") != value.at("price")) {
    throw ValueError(kLoopReferenceMismatch);
  }
  std::vector<const char*> needed{"etc", "cash", "item", "open"};
  if (value.at("confirm").get<bool>()) {
    needed.push_back("confirm_header");
    needed.push_back("confirm_ok");
  }
  for (const char* k : needed) {
    if (!captures.contains(k)) throw ValueError(kLoopMissingCaptures);
  }
  if (rect) {
    const std::vector<long long> want{rect->left, rect->top, rect->right, rect->bottom};
    if (box != want) throw ValueError(kLoopLayoutChanged);
  }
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
    validate_loop_settings(*doc);
  } catch (const ValueError&) {
    return std::nullopt;
  }
  return doc;
}

LoopSettings read_loop_settings(const std::filesystem::path& path) {
  auto loaded = load_loop_settings(path);
  return loaded ? std::move(*loaded) : default_loop_settings();
}

LoopSettings move_loop_captures(const LoopSettings& config, const desktop::WindowRect& rect) {
  std::vector<long long> before;
  for (const Json& v : config.at("rect")) before.push_back(v.get<long long>());
  const long long after[] = {rect.left, rect.top, rect.right, rect.bottom};
  const Offset offset = window_offset(before, after);
  LoopSettings out = config;
  out["rect"] = Json::array({rect.left, rect.top, rect.right, rect.bottom});
  for (auto& [name, capture] : out["captures"].items()) {
    Json& p = capture["point"];
    p = Json::array({p[0].get<long long>() + offset.dx, p[1].get<long long>() + offset.dy});
  }
  return out;
}

std::string loop_settings_bytes(const LoopSettings& config) {
  std::string bytes = write_json(config);
  if (bytes.size() > kLoopCap) throw ValueError(kLoopTooLarge);
  return bytes;
}

void write_loop_settings_bytes(const std::filesystem::path& path, std::string_view bytes) {
  replace_keeping_unloadable(path, bytes, kBytesPrefix,
                             [](const std::filesystem::path& p) { return load_loop_settings(p).has_value(); });
}

}  // namespace corv::settings
