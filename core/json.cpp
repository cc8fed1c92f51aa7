#include "core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/utf8.h"

namespace corv {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    if (!next_code_point(s, i, cp)) throw ValueError(kJsonBadText);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      append_u_escape(out, cp);
    } else {
      const std::uint32_t v = cp - 0x10000;
      append_u_escape(out, 0xD800 | (v >> 10));
      append_u_escape(out, 0xDC00 | (v & 0x3FF));
    }
  }
  out += '"';
}

void write_float(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x > 0 ? "Infinity" : "-Infinity";
    return;
  }
  // Shortest round-trip digits, then laid out with a decimal point for
  // decimal exponents -4..15 and as d.ddde+XX outside that range.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string sign;
  if (!sci.empty() && sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  out += sign;
  if (exp >= -4 && exp < 16) {
    const int point = exp + 1;  // digits before the decimal point
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int mag = exp < 0 ? -exp : exp;
    if (mag < 10) out += '0';
    out += std::to_string(mag);
  }
}

// Written in place: a settings file holds thousands of whole numbers.
template <typename Whole>
void write_whole(std::string& out, Whole n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void write_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: write_whole(out, v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: write_whole(out, v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: write_float(out, v.get<double>()); break;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        write_value(out, item);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ", ";
        first = false;
        write_string(out, key);
        out += ": ";
        write_value(out, item);
      }
      out += '}';
      break;
    }
    default: throw TypeError(kJsonBadValue);
  }
}

// ---- reading ----

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Nothing when the text is not one JSON value.
  std::optional<Json> parse_document() {
    skip_ws();
    Json v = parse_value(0);
    skip_ws();
    if (bad_ || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) == word) {
      i_ += word.size();
      return true;
    }
    return false;
  }

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

  // A fault ends the read: every caller returns at once once `bad_` is
  // set, and the value it returns is dropped. Not an exception, which
  // costs a system call per damaged run-log line under the fuzz build's
  // AddressSanitizer.
  Json fault() {
    bad_ = true;
    return Json();
  }

  Json parse_value(int depth) {
    if (depth >= kJsonMaxDepth) return fault();
    switch (peek()) {
      case '{': return parse_object(depth + 1);
      case '[': return parse_array(depth + 1);
      case '"': return Json(parse_string());
      case 'n':
        if (take("null")) return Json(nullptr);
        break;
      case 't':
        if (take("true")) return Json(true);
        break;
      case 'f':
        if (take("false")) return Json(false);
        break;
      case 'N':
        if (take("NaN")) return Json(std::numeric_limits<double>::quiet_NaN());
        break;
      case 'I':
        if (take("Infinity")) return Json(std::numeric_limits<double>::infinity());
        break;
      case '-':
        if (take("-Infinity")) return Json(-std::numeric_limits<double>::infinity());
        return parse_number();
      default:
        if (peek() >= '0' && peek() <= '9') return parse_number();
    }
    return fault();
  }

  Json parse_object(int depth) {
    ++i_;
    Json obj = Json::object();
    skip_ws();
    if (peek() == '}') {
      ++i_;
      return obj;
    }
    // Gathered apart first: the object's own members (a const key beside
    // its value) are copied whole, nested lists and all, each time their
    // storage grows, while these move.
    std::vector<std::pair<std::string, Json>> members;
    for (;;) {
      skip_ws();
      if (peek() != '"') return fault();
      std::string key = parse_string();
      if (bad_) return Json();
      skip_ws();
      if (peek() != ':') return fault();
      ++i_;
      skip_ws();
      // The last of two equal keys wins but keeps the first one's place.
      Json value = parse_value(depth);
      if (bad_) return Json();
      const auto same = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
      if (same != members.end()) {
        same->second = std::move(value);
      } else {
        members.emplace_back(std::move(key), std::move(value));
      }
      skip_ws();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') {
        ++i_;
        auto& held = obj.get_ref<Json::object_t&>();
        held.reserve(members.size());
        for (auto& [name, item] : members) held.emplace_back(std::move(name), std::move(item));
        return obj;
      }
      return fault();
    }
  }

  Json parse_array(int depth) {
    ++i_;
    Json arr = Json::array();
    skip_ws();
    if (peek() == ']') {
      ++i_;
      return arr;
    }
    // The items gather in storage kept for this depth and move into a list
    // of their exact count: a settings file holds hundreds of short colour
    // lists, each of which would otherwise grow its storage step by step.
    // Indexed anew each time, since a nested list may grow `items_`.
    const auto at = static_cast<std::size_t>(depth);
    if (items_.size() <= at) items_.resize(at + 1);
    for (;;) {
      skip_ws();
      Json item = parse_value(depth);
      if (bad_) return Json();
      items_[at].push_back(std::move(item));
      skip_ws();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == ']') {
        ++i_;
        auto& gathered = items_[at];
        arr.get_ref<Json::array_t&>().assign(std::make_move_iterator(gathered.begin()),
                                             std::make_move_iterator(gathered.end()));
        gathered.clear();
        return arr;
      }
      return fault();
    }
  }

  std::uint32_t hex4() {
    if (i_ + 4 > s_.size()) {
      bad_ = true;
      return 0;
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else {
        bad_ = true;
        return 0;
      }
    }
    return v;
  }

  std::string text_fault() {
    bad_ = true;
    return {};
  }

  std::string parse_string() {
    ++i_;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) return text_fault();
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) return text_fault();
      if (c != '\\') {
        // The plain run up to the next quote, escape or control character
        // goes in at once.
        std::size_t end = i_ + 1;
        while (end < s_.size() && s_[end] != '"' && s_[end] != '\\' && static_cast<unsigned char>(s_[end]) >= 0x20) {
          ++end;
        }
        out.append(s_, i_, end - i_);
        i_ = end;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) return text_fault();
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (bad_) return {};
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A text cannot hold half a character: a lone surrogate is a
            // fault rather than a value no writer could store again.
            if (!take("\\u")) return text_fault();
            const std::uint32_t lo = hex4();
            if (bad_) return {};
            if (lo < 0xDC00 || lo > 0xDFFF) return text_fault();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return text_fault();
          }
          append_utf8(out, cp);
          break;
        }
        default: return text_fault();
      }
    }
  }

  Json parse_number() {
    const std::size_t start = i_;
    bool is_float = false;
    if (peek() == '-') ++i_;
    if (peek() == '0') {
      ++i_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++i_;
    } else {
      return fault();
    }
    if (peek() == '.' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9') {
      is_float = true;
      ++i_;
      while (peek() >= '0' && peek() <= '9') ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      std::size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') {
        is_float = true;
        i_ = j;
        while (peek() >= '0' && peek() <= '9') ++i_;
      }
    }
    const std::string_view text = s_.substr(start, i_ - start);
    if (!is_float) {
      std::int64_t v;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec == std::errc{}) return Json(v);
      std::uint64_t u;
      r = std::from_chars(text.data(), text.data() + text.size(), u);
      if (r.ec == std::errc{}) return Json(u);
      // Whole numbers beyond 64 bits fail every range check downstream; a
      // floating-point value of the same magnitude keeps that outcome.
    }
    return Json(parse_decimal(text));
  }

  std::string_view s_;
  std::size_t i_ = 0;
  // Per depth, the items of the list being read there.
  std::vector<std::vector<Json>> items_;
  bool bad_ = false;
};

}  // namespace

double parse_decimal(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc::result_out_of_range) return v;
  // Overflow reads as infinity and underflow as zero; the decimal exponent
  // of the first significant digit tells the two apart.
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  const std::size_t e_pos = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e_pos);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  long long lead = 0;
  for (std::size_t k = 0; k < mantissa.size(); ++k) {
    if (mantissa[k] == '.' || mantissa[k] == '0') continue;
    lead = k < point ? static_cast<long long>(point - k) : -static_cast<long long>(k - point - 1);
    break;
  }
  long long exp = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view e = text.substr(e_pos + 1);
    bool neg_e = false;
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
      neg_e = e.front() == '-';
      e.remove_prefix(1);
    }
    for (char c : e) {
      if (exp < 1'000'000'000'000) exp = exp * 10 + (c - '0');
    }
    if (neg_e) exp = -exp;
  }
  const double mag = lead + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -mag : mag;
}

std::string write_json(const Json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

namespace {

// Decodes the bytes in `encoding` into UTF-8; false when they are not valid
// in that encoding.
bool to_utf8(std::string_view b, int unit, bool big, std::string& out) {
  if (b.size() % static_cast<std::size_t>(unit) != 0) return false;
  auto at = [&](std::size_t pos) -> std::uint32_t {
    std::uint32_t v = 0;
    for (int k = 0; k < unit; ++k) {
      const auto byte = static_cast<unsigned char>(b[pos + static_cast<std::size_t>(big ? k : unit - 1 - k)]);
      v = (v << 8) | byte;
    }
    return v;
  };
  for (std::size_t pos = 0; pos < b.size(); pos += static_cast<std::size_t>(unit)) {
    std::uint32_t cp = at(pos);
    if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
      pos += 2;
      if (pos >= b.size()) return false;
      const std::uint32_t lo = at(pos);
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return false;
    }
    if (cp > 0x10FFFF) return false;
    append_utf8(out, cp);
  }
  return true;
}

std::optional<Json> parse_text(std::string_view utf8) { return Parser(utf8).parse_document(); }

bool starts(std::string_view b, std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<Json> read_json(std::string_view b) {
  using namespace std::string_view_literals;
  std::string text;
  bool ok;
  // The encoding is told by a byte-order mark, else by where the zero bytes
  // of the first characters fall (JSON text starts with ASCII).
  if (starts(b, "\x00\x00\xFE\xFF"sv)) {
    ok = to_utf8(b.substr(4), 4, true, text);
  } else if (starts(b, "\xFF\xFE\x00\x00"sv)) {
    ok = to_utf8(b.substr(4), 4, false, text);
  } else if (starts(b, "\xFE\xFF"sv)) {
    ok = to_utf8(b.substr(2), 2, true, text);
  } else if (starts(b, "\xFF\xFE"sv)) {
    ok = to_utf8(b.substr(2), 2, false, text);
  } else if (starts(b, "\xEF\xBB\xBF"sv)) {
    b.remove_prefix(3);
    ok = valid_utf8(b);
    if (ok) text.assign(b);
  } else if (b.size() >= 4 && b[0] == 0) {
    ok = b[1] ? to_utf8(b, 2, true, text) : to_utf8(b, 4, true, text);
  } else if (b.size() >= 4 && b[1] == 0) {
    ok = (b[2] || b[3]) ? to_utf8(b, 2, false, text) : to_utf8(b, 4, false, text);
  } else if (b.size() == 2 && b[0] == 0) {
    ok = to_utf8(b, 2, true, text);
  } else if (b.size() == 2 && b[1] == 0) {
    ok = to_utf8(b, 2, false, text);
  } else {
    ok = valid_utf8(b);
    if (ok) text.assign(b);
  }
  if (!ok) return std::nullopt;
  return parse_text(text);
}

std::optional<Json> read_json_utf8(std::string_view bytes) {
  if (!valid_utf8(bytes)) return std::nullopt;
  return parse_text(bytes);
}

}  // namespace corv
