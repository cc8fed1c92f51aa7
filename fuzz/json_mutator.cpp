#include "fuzz/json_mutator.h"

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"

// libFuzzer's own mutation of the bytes, which a custom mutator may call.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace corv::fuzz {

namespace {

using Rng = std::minstd_rand;

// Names the settings readers look for, so that a renamed or added member
// often lands on one that matters.
constexpr const char* kNames[] = {"version",
                                  "settings",
                                  "rect",
                                  "captures",
                                  "quantity",
                                  "price",
                                  "confirm",
                                  "sale_reference",
                                  "point",
                                  "sample",
                                  "quantity_mask",
                                  "price_mask",
                                  "etc",
                                  "cash",
                                  "item",
                                  "open",
                                  "confirm_header",
                                  "confirm_ok",
                                  "window",
                                  "name",
                                  "retry",
                                  "header",
                                  "field",
                                  "ok",
                                  "order",
                                  "rate",
                                  "seconds",
                                  "store_name",
                                  "enabled",
                                  "shortcut",
                                  "every",
                                  "length",
                                  "count",
                                  "min",
                                  "max",
                                  "start",
                                  "stop",
                                  "toggle",
                                  "reopen",
                                  "pickup",
                                  "confirm_enter",
                                  "until_success",
                                  "auto_enabled",
                                  "retry_enabled",
                                  "close_escape",
                                  "speed",
                                  "breaks",
                                  "jitter"};

// Numbers at the edges of the rules: bytes, coordinates, counts, 16-, 32-
// and 64-bit limits.
constexpr long long kIntegers[] = {0,
                                   1,
                                   -1,
                                   2,
                                   3,
                                   7,
                                   20,
                                   21,
                                   48,
                                   255,
                                   256,
                                   400,
                                   2130,
                                   32767,
                                   32768,
                                   65535,
                                   65536,
                                   99999,
                                   100000,
                                   100001,
                                   -100000,
                                   -100001,
                                   2147483647,
                                   2147483648LL,
                                   -2147483648LL,
                                   4294967295LL,
                                   1000000000000LL,
                                   std::numeric_limits<long long>::max(),
                                   std::numeric_limits<long long>::min()};

// Texts the readers parse: amounts, rates, key names, shortcut labels.
constexpr const char* kTexts[] = {"",           "0",           "1",          "01",    "3",          "20",
                                  "21",         "0.5",         "12.5",       "1e3",   " 3",         "3 ",
                                  "-1",         "+1",          "32767",      "32768", "2147483647", "2147483648",
                                  "9999999999", "99999999999", "Ctrl+Alt+S", "Alt+B", "F12",        "Shift+F7",
                                  "Esc",        "Enter",       "nan",        "inf",   "\xC3\xA9",   "\xF0\x9F\x98\x80"};

// Lists longer than this hold data (colour samples, masks) rather than
// structure.
constexpr std::size_t kLongList = 8;

// Where a change may land. Everything outside long lists (the root,
// versions, rectangles, points, amounts, flags and the long lists as a
// whole) is the structure a reader checks, a few dozen places that are
// picked alike; the thousands of values inside long lists are data, picked
// now and then only. Picking by a walk from the root instead reached a
// given point's coordinate about once in a few hundred changes.
// The texts are the document's own strings and keys. A change that puts
// one number, flag or null in place of another leaves every place where it
// was; any other change gathers them anew.
struct Places {
  std::vector<Json*> structure;
  std::vector<Json*> data;
  std::vector<const std::string*> texts;
  // The numbers among structure and data, found when first asked for.
  std::vector<const Json*> numbers[2];
  bool numbers_found = false;
  bool current = false;
  void clear() {
    structure.clear();
    data.clear();
    texts.clear();
    numbers[0].clear();
    numbers[1].clear();
    numbers_found = false;
    current = false;
  }
};

void gather(Json& v, Places& out, bool in_data = false) {
  (in_data ? out.data : out.structure).push_back(&v);
  if (v.is_string()) out.texts.push_back(&v.get_ref<const std::string&>());
  if (v.is_object()) {
    for (auto& [key, item] : v.items()) {
      out.texts.push_back(&key);
      gather(item, out, in_data);
    }
  } else if (v.is_array()) {
    const bool data = in_data || v.size() > kLongList;
    for (auto& item : v) gather(item, out, data);
  }
}

std::size_t below(Rng& rng, std::size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

template <typename T, std::size_t N>
const T& pick(Rng& rng, const T (&items)[N]) {
  return items[below(rng, N)];
}

Json other_type(Rng& rng) {
  switch (below(rng, 9)) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return false;
    case 3: return 1;
    case 4: return 1.0;
    case 5: return "1";
    case 6: return Json::array();
    case 7: return Json::object();
    default: return Json::array({1, 2, 3});
  }
}

// A whole number near `v`; floats far out of range are clamped.
long long whole(const Json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!(d > -9.2e18 && d < 9.2e18)) return d > 0 ? std::numeric_limits<long long>::max() : 0;
    return static_cast<long long>(d);
  }
  if (v.is_number_unsigned()) return static_cast<long long>(v.get<std::uint64_t>() >> 1);
  return v.get<long long>();
}

// A number found elsewhere in the document, most often in its structure: a
// point on a rectangle's edge, or two fields that must agree, need exactly
// a value the document already holds.
const Json* some_number(Places& places, Rng& rng) {
  const bool data = !places.data.empty() && below(rng, 4) == 0;
  if (!places.numbers_found) {
    for (const Json* v : places.structure) {
      if (v->is_number()) places.numbers[0].push_back(v);
    }
    for (const Json* v : places.data) {
      if (v->is_number()) places.numbers[1].push_back(v);
    }
    places.numbers_found = true;
  }
  const std::vector<const Json*>& numbers = places.numbers[data ? 1 : 0];
  return numbers.empty() ? nullptr : numbers[below(rng, numbers.size())];
}

// Copies and small steps keep a record within its rules most of the time,
// so they come first; the rest try the rules' edges and types.
void mutate_number(Json& v, Rng& rng, Places& places) {
  const long long n = whole(v);
  switch (below(rng, 10)) {
    case 0:
    case 1:
    case 2:
      if (const Json* copy = some_number(places, rng)) v = Json(*copy);
      break;
    case 3:
    case 4: {
      const long long step = static_cast<long long>(below(rng, 9)) - 4;
      if ((step > 0 && n < std::numeric_limits<long long>::max() - step) ||
          (step < 0 && n > std::numeric_limits<long long>::min() - step)) {
        v = n + step;
      }
      break;
    }
    case 5: v = pick(rng, kIntegers); break;
    case 6: v = n == std::numeric_limits<long long>::min() ? n : -n; break;
    case 7: v = static_cast<double>(n) + (below(rng, 2) ? 0.0 : 0.5); break;
    case 8: v = n; break;  // a float becomes a whole number
    default: v = static_cast<std::uint64_t>(pick(rng, kIntegers)) + (below(rng, 2) ? 0ULL : 1ULL << 63); break;
  }
}

void mutate_text(Json& v, Rng& rng, const std::vector<const std::string*>& texts) {
  std::string s = v.get<std::string>();
  switch (below(rng, 7)) {
    case 0: v = pick(rng, kTexts); break;
    case 1: v = pick(rng, kNames); break;
    case 2:
      if (!texts.empty()) v = Json(*texts[below(rng, texts.size())]);
      break;
    case 3:
      if (!s.empty()) s.erase(below(rng, s.size()), 1);
      v = s;
      break;
    case 4: {
      const char extra[] = {'0', '1', '9', ' ', '+', 'A', 'z', '.'};
      s.insert(below(rng, s.size() + 1), 1, pick(rng, extra));
      v = s;
      break;
    }
    case 5:
      if (!s.empty()) s[below(rng, s.size())] = pick(rng, "012Az +");
      v = s;
      break;
    default: v = s + s; break;
  }
}

void mutate_list(Json& v, Rng& rng) {
  switch (below(rng, 5)) {
    case 0:
      if (!v.empty()) v.erase(v.size() - 1);
      break;
    case 1:
      if (!v.empty()) v.erase(below(rng, v.size()));
      break;
    case 2:
      if (!v.empty()) v.push_back(v[below(rng, v.size())]);
      break;
    case 3: {
      Json out = Json::array();
      const std::size_t keep = below(rng, 6);
      for (std::size_t i = 0; i < keep && i < v.size(); ++i) out.push_back(v[i]);
      v = std::move(out);
      break;
    }
    default: v.push_back(v.empty() ? Json(0) : v.back()); break;
  }
}

void mutate_members(Json& v, Rng& rng, const std::vector<const std::string*>& texts) {
  if (v.empty() || below(rng, 3) == 0) {
    const std::string key = below(rng, 2) || texts.empty() ? pick(rng, kNames) : *texts[below(rng, texts.size())];
    Json value = v.empty() || below(rng, 2) ? other_type(rng) : v.begin().value();
    v[key] = std::move(value);
    return;
  }
  auto it = std::next(v.begin(), static_cast<std::ptrdiff_t>(below(rng, v.size())));
  const std::string key = it.key();
  Json value = it.value();
  if (below(rng, 2)) {
    v.erase(key);  // the member is gone
    return;
  }
  // Renamed in place: members keep their order.
  Json out = Json::object();
  const std::string renamed = below(rng, 2) ? pick(rng, kNames) : key + pick(rng, kTexts);
  for (auto& [k, item] : v.items()) out[k == key ? renamed : k] = item;
  v = std::move(out);
}

// Neither a text nor a list or object: nothing gathered points into it.
bool plain(const Json& v) { return !v.is_string() && !v.is_structured(); }

// One change somewhere in `root`, whose places `places` holds when current.
// A value of another type breaks nearly every rule at once, so it is the
// rarest change.
void mutate_somewhere(Json& root, Rng& rng, Places& places) {
  if (!places.current) {
    places.clear();
    gather(root, places);
    places.current = true;
  }
  const std::vector<Json*>& pool = places.data.empty() || below(rng, 8) != 0 ? places.structure : places.data;
  Json& v = *pool[below(rng, pool.size())];
  const bool was_plain = plain(v);
  const bool was_number = v.is_number();
  if (below(rng, 16) == 0) {
    v = other_type(rng);
  } else if (v.is_number()) {
    mutate_number(v, rng, places);
  } else if (v.is_string()) {
    mutate_text(v, rng, places.texts);
  } else if (v.is_boolean()) {
    v = !v.get<bool>();
  } else if (v.is_array()) {
    mutate_list(v, rng);
  } else if (v.is_object()) {
    mutate_members(v, rng, places.texts);
  } else {
    v = other_type(rng);
  }
  // Every place is where it was only when one plain value replaced another.
  places.current = was_plain && plain(v) && was_number == v.is_number();
}

// One or now and then two changes: some rules need two values to agree.
void mutate_document(Json& doc, unsigned seed, Places& places) {
  Rng rng(seed);
  const std::size_t changes = 1 + below(rng, 4) / 3;
  for (std::size_t i = 0; i < changes; ++i) mutate_somewhere(doc, rng, places);
}

std::optional<std::string> written(const Json& doc) {
  try {
    return write_json(doc);
  } catch (...) {
    return std::nullopt;
  }
}

// The document mutate_json last wrote, beside its text and its places.
// libFuzzer mutates an input several times in a row, each time the result
// before, and reading that result back cost as much as running the program
// on it; a relisting file has thousands of places to gather.
struct Last {
  std::string text;
  std::optional<Json> doc;
  Places places;
};

Last& last() {
  static Last kept;
  return kept;
}

}  // namespace

std::optional<std::string> mutate_json_text(std::string_view text, unsigned seed) {
  // The project's own reader: the mutation sees what the settings readers
  // see.
  std::optional<Json> doc = read_json_utf8(text);
  if (!doc) return std::nullopt;
  Places places;
  mutate_document(*doc, seed, places);
  return written(*doc);
}

std::size_t mutate_json(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
  // The document stays where it is: its places point into it.
  Last& kept = last();
  if (seed % 5 != 0) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!kept.doc || text != kept.text) {
      kept.doc = read_json_utf8(text);
      kept.places.clear();
    }
    if (kept.doc) {
      mutate_document(*kept.doc, seed / 5, kept.places);
      std::optional<std::string> out = written(*kept.doc);
      if (out && out->size() <= max_size) {
        std::memcpy(data, out->data(), out->size());
        kept.text = std::move(*out);
        return kept.text.size();
      }
    }
  }
  kept.doc.reset();
  kept.places.clear();
  return LLVMFuzzerMutate(data, size, max_size);
}

}  // namespace corv::fuzz
