#include "settings/dialogs.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/atomic.h"
#include "core/errors.h"
#include "recognition/sample.h"
#include "settings/files.h"

namespace corv::settings {

using desktop::Point;
using desktop::Rgb;

namespace {

void note_key(std::vector<std::string>& order, std::string_view key) {
  if (std::find(order.begin(), order.end(), key) == order.end()) order.emplace_back(key);
}

constexpr std::string_view kHeaderKey = dialog_part_name(DialogPart::header);
constexpr std::string_view kFieldKey = dialog_part_name(DialogPart::field);
constexpr std::string_view kOkKey = dialog_part_name(DialogPart::ok);

constexpr DialogPart kHeaderOnly[] = {DialogPart::header};
constexpr DialogPart kNameClicks[] = {DialogPart::header, DialogPart::field, DialogPart::ok};
constexpr DialogPart kPopupClicks[] = {DialogPart::header, DialogPart::ok};

Json point_json(const Point& p) { return Json::array({p.x, p.y}); }

// A JSON number written without fraction or exponent, within `int`.
std::optional<long long> whole(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

struct Fault {};

}  // namespace

std::span<const DialogPart> needed_parts(ShopDialog dialog, Confirm confirm) {
  if (confirm == Confirm::enter) return kHeaderOnly;
  return dialog == ShopDialog::name ? std::span<const DialogPart>(kNameClicks)
                                    : std::span<const DialogPart>(kPopupClicks);
}

bool DialogCalibration::has(DialogPart part) const {
  switch (part) {
    case DialogPart::header: return header.has_value() && !sample.empty();
    case DialogPart::field: return field.has_value();
    case DialogPart::ok: return ok.has_value();
  }
  return false;
}

bool complete(const DialogCalibration& cal, ShopDialog dialog, Confirm confirm) {
  const std::span<const DialogPart> parts = needed_parts(dialog, confirm);
  return std::all_of(parts.begin(), parts.end(), [&](DialogPart part) { return cal.has(part); });
}

void DialogCalibration::set_header(Point p, const desktop::PatchSample& s) {
  header = p;
  sample.assign(s.begin(), s.end());
  note_key(order, kHeaderKey);
  note_key(order, kSampleKey);
}

void DialogCalibration::set_field(Point p) {
  field = p;
  note_key(order, kFieldKey);
}

void DialogCalibration::set_ok(Point p) {
  ok = p;
  note_key(order, kOkKey);
}

Json DialogCalibration::to_json() const {
  Json out = Json::object();
  for (const auto& key : order) {
    if (key == kHeaderKey && header) {
      out[key] = point_json(*header);
    } else if (key == kFieldKey && field) {
      out[key] = point_json(*field);
    } else if (key == kOkKey && ok) {
      out[key] = point_json(*ok);
    } else if (key == kSampleKey) {
      Json colours = Json::array();
      for (const Rgb& c : sample) colours.push_back(Json::array({c.r, c.g, c.b}));
      out[key] = std::move(colours);
    } else if (extra.contains(key)) {
      out[key] = extra.at(key);
    }
  }
  return out;
}

Offset window_offset(std::span<const long long> before, std::span<const long long> after) {
  if (before.size() != 4 || after.size() != 4) throw ValueError(kGameSizeChanged);
  auto in_int = [](long long v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  };
  const long long dx = after[0] - before[0], dy = after[1] - before[1];
  const bool same = after[2] - after[0] == before[2] - before[0] && after[3] - after[1] == before[3] - before[1];
  if (!same || !in_int(dx) || !in_int(dy)) throw ValueError(kGameSizeChanged);
  return {static_cast<int>(dx), static_cast<int>(dy)};
}

Offset window_offset(const desktop::WindowRect& b, const desktop::WindowRect& a) {
  const long long before[] = {b.left, b.top, b.right, b.bottom};
  const long long after[] = {a.left, a.top, a.right, a.bottom};
  return window_offset(before, after);
}

DialogCalibration move_calibration(const DialogCalibration& cal, int dx, int dy) {
  DialogCalibration out = cal;
  for (auto* p : {&out.header, &out.field, &out.ok}) {
    if (*p) *p = Point{(*p)->x + dx, (*p)->y + dy};
  }
  return out;
}

void write_dialog_captures(const std::filesystem::path& path, const desktop::WindowRect& rect,
                           const DialogCalibration& name, const DialogCalibration& retry) {
  Json doc = Json::object();
  doc["format"] = kDialogsFormat;
  doc["version"] = 1;
  doc["rect"] = Json::array({rect.left, rect.top, rect.right, rect.bottom});
  doc["name"] = name.to_json();
  doc["retry"] = retry.to_json();
  const std::string bytes = write_json(doc);
  if (bytes.size() > kDialogsCap) throw ValueError(kDialogCapturesTooLarge);
  atomic_write(path, bytes, ".corv-dialog-");
}

namespace {

bool falsy(const Json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0) ||
         (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty()) ||
         (v.is_object() && v.empty());
}

DialogCalibration read_calibration(const Json& member, const std::vector<long long>& saved, Offset offset) {
  DialogCalibration cal;
  if (falsy(member)) return cal;
  if (!member.is_object() || !member.contains(kHeaderKey) || !member.contains(kSampleKey)) throw Fault{};
  auto point = [&](const Json& v) {
    if (!v.is_array() || v.size() != 2) throw Fault{};
    const auto x = whole(v[0]), y = whole(v[1]);
    if (!x || !y || !(saved[0] <= *x && *x < saved[2] && saved[1] <= *y && *y < saved[3])) throw Fault{};
    return Point{static_cast<int>(*x), static_cast<int>(*y)};
  };
  for (std::string_view key : kDialogPartNames) {
    if (member.contains(key)) point(member.at(key));
  }
  const Json& sample = member.at(kSampleKey);
  if (!sample.is_array() || sample.size() != 48) throw Fault{};
  for (const Json& c : sample) {
    if (!c.is_array() || c.size() != 3) throw Fault{};
    int ch[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = whole(c[k]);
      if (!v || *v < 0 || *v > 255) throw Fault{};
      ch[k] = static_cast<int>(*v);
    }
    cal.sample.push_back(Rgb{ch[0], ch[1], ch[2]});
  }
  if (!recognition::distinctive_patch(cal.sample)) throw Fault{};
  for (const auto& [key, value] : member.items()) {
    cal.order.push_back(key);
    if (key == kHeaderKey) cal.header = point(value);
    else if (key == kFieldKey) cal.field = point(value);
    else if (key == kOkKey) cal.ok = point(value);
    else if (key != kSampleKey) cal.extra[key] = value;
  }
  return move_calibration(cal, offset.dx, offset.dy);
}

}  // namespace

std::optional<DialogCaptures> read_dialog_captures(const std::filesystem::path& path, const desktop::WindowRect& rect) {
  auto doc = read_json_file(path, kDialogsCap);
  if (!doc || !doc->is_object()) return std::nullopt;
  if (!doc->contains("format") || doc->at("format") != kDialogsFormat) return std::nullopt;
  if (!doc->contains("version")) return std::nullopt;
  const Json& version = doc->at("version");
  if (version.is_boolean() || !version.is_number() || version.get<double>() != 1.0) return std::nullopt;
  std::vector<long long> saved;
  if (doc->contains("rect")) {
    const Json& r = doc->at("rect");
    if (!r.is_array()) return std::nullopt;
    for (const Json& v : r) {
      const auto w = whole(v);
      if (!w) return std::nullopt;
      saved.push_back(*w);
    }
  }
  try {
    const long long now[] = {rect.left, rect.top, rect.right, rect.bottom};
    const Offset offset = window_offset(saved, now);
    DialogCaptures out;
    out.name = read_calibration(doc->contains("name") ? doc->at("name") : Json(), saved, offset);
    out.retry = read_calibration(doc->contains("retry") ? doc->at("retry") : Json(), saved, offset);
    return out;
  } catch (const ValueError&) {
  } catch (const Fault&) {
  }
  return std::nullopt;
}

std::optional<DialogItem> dialog_item(CaptureItem item) {
  switch (item) {
    case CaptureItem::permit: return std::nullopt;
    case CaptureItem::name_header: return DialogItem{ShopDialog::name, DialogPart::header};
    case CaptureItem::name_field: return DialogItem{ShopDialog::name, DialogPart::field};
    case CaptureItem::name_ok: return DialogItem{ShopDialog::name, DialogPart::ok};
    case CaptureItem::retry_header: return DialogItem{ShopDialog::failure, DialogPart::header};
    case CaptureItem::retry_ok: return DialogItem{ShopDialog::failure, DialogPart::ok};
  }
  return std::nullopt;
}

CaptureItem capture_item(ShopDialog dialog, DialogPart part) {
  for (CaptureItem item : kCaptureItems) {
    const std::optional<DialogItem> found = dialog_item(item);
    if (found && found->dialog == dialog && found->part == part) return item;
  }
  throw std::logic_error("The failure popup has no field");
}

int CaptureIndicators::usable(ShopDialog dialog, Confirm confirm) const {
  int count = 0;
  for (DialogPart part : needed_parts(dialog, confirm)) count += (*this)[capture_item(dialog, part)] ? 1 : 0;
  return count;
}

bool CaptureIndicators::complete(ShopDialog dialog, Confirm confirm) const {
  return usable(dialog, confirm) == static_cast<int>(needed_parts(dialog, confirm).size());
}

CaptureIndicators capture_indicators(const std::optional<BoundWindow>& target, const DialogCalibration& name,
                                     const std::optional<BoundWindow>& name_target, const DialogCalibration& retry,
                                     const std::optional<BoundWindow>& retry_target, bool window_valid) {
  CaptureIndicators out;
  const bool permit = target.has_value() && window_valid;
  out.set(CaptureItem::permit, permit);
  auto bound_to = [&](const std::optional<BoundWindow>& bound) { return permit && bound == target; };
  const bool name_bound = bound_to(name_target);
  const bool retry_bound = bound_to(retry_target);
  // A point counts only beside the header by which the dialog is seen.
  for (CaptureItem item : kCaptureItems) {
    const std::optional<DialogItem> part = dialog_item(item);
    if (!part) continue;
    const bool name_dialog = part->dialog == ShopDialog::name;
    const DialogCalibration& cal = name_dialog ? name : retry;
    const bool bound = name_dialog ? name_bound : retry_bound;
    out.set(item, bound && cal.has(DialogPart::header) && cal.has(part->part));
  }
  return out;
}

}  // namespace corv::settings
