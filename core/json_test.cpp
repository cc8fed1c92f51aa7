#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace corv {
namespace {

using namespace std::string_literals;

TEST(WriteJson, GoldenStrings) {
  const struct {
    Json value;
    const char* written;
  } cases[] = {
      {Json::object(), "{}"},
      {Json::array(), "[]"},
      {Json(nullptr), "null"},
      {Json(true), "true"},
      {Json(-42), "-42"},
      {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Json(3.0), "3.0"},
      {Json(0.5), "0.5"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(1e-05), "1e-05"},
      {Json(0.0001), "0.0001"},
      {Json(1.5e-07), "1.5e-07"},
      {Json(1e16), "1e+16"},
      {Json(1.25e16), "1.25e+16"},
      {Json(1e15), "1000000000000000.0"},
      {Json(123456.789), "123456.789"},
      {Json(1e300), "1e+300"},
      {Json(5e-324), "5e-324"},
      {Json(std::numeric_limits<double>::infinity()), "Infinity"},
      {Json(-std::numeric_limits<double>::infinity()), "-Infinity"},
      {Json(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Json("caf\u00e9"), "\"caf\\u00e9\""},
      {Json("\"\\/\t\n\r\b\f\x01\x7f"), "\"\\\"\\\\/\\t\\n\\r\\b\\f\\u0001\\u007f\""},
      {Json("\u2013 \u2019"), "\"\\u2013 \\u2019\""},
      {Json("\U0001F600"), "\"\\ud83d\\ude00\""},
      {Json::parse(R"({"b": [1, 2.5, {"x": null}], "a": "z"})"), R"({"b": [1, 2.5, {"x": null}], "a": "z"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_json(c.value), c.written) << c.written;
}

TEST(WriteJson, KeepsMemberOrderAndEscapesKeys) {
  Json v = Json::object();
  v["zeta"] = 1;
  v["\u00e9"] = false;
  v["alpha"] = Json::array({1.0, "x"});
  EXPECT_EQ(write_json(v), R"({"zeta": 1, "\u00e9": false, "alpha": [1.0, "x"]})");
}

TEST(WriteJson, RefusesTextThatIsNotUtf8) {
  for (const std::string& bad : {"\xff"s, "\xc3"s, "\xc0\xaf"s, "\xed\xa0\x80"s}) {
    EXPECT_THROW(write_json(Json(bad)), ValueError);
  }
}

TEST(WriteJson, FloatsReadBackExactly) {
  for (double x : {0.1, 1.0 / 3, 2.675, 1e-7, 123456789.125, 9007199254740993.0, 1e22, 4.35}) {
    const auto back = read_json(write_json(Json(x)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->get<double>(), x);
  }
}

TEST(ReadJson, AcceptsWhatTheSettingsReaderTakes) {
  auto v = read_json(" \t\r\n{\"a\": 1, \"b\": 2, \"a\": [true]} \n");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_json(*v), R"({"a": [true], "b": 2})");

  v = read_json("[NaN, Infinity, -Infinity, 1e400, -1e400, 1e-400, 0.5, 7, -0]");
  ASSERT_TRUE(v);
  EXPECT_TRUE(std::isnan((*v)[0].get<double>()));
  EXPECT_EQ((*v)[1].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ((*v)[2].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ((*v)[3].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ((*v)[4].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ((*v)[5].get<double>(), 0.0);
  EXPECT_TRUE((*v)[6].is_number_float());
  EXPECT_TRUE((*v)[7].is_number_integer());
  EXPECT_TRUE((*v)[8].is_number_integer());

  v = read_json(R"("\u00E9\ud83d\ude00\/")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get<std::string>(), "\u00e9\U0001F600/");
}

TEST(ReadJson, EncodingsByMarkAndZeroBytes) {
  const std::string body = R"({"k": "é"})";
  EXPECT_EQ(read_json("\xEF\xBB\xBF" + body), read_json(body));
  ASSERT_TRUE(read_json(body));

  auto utf16 = [](const std::u16string& s, bool big, bool bom) {
    std::string out;
    if (bom) out = big ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char16_t c : s) {
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  auto utf32 = [](const std::u32string& s, bool big, bool bom) {
    std::string out;
    if (bom) out = big ? "\x00\x00\xFE\xFF"s : "\xFF\xFE\x00\x00"s;
    for (char32_t c : s) {
      std::string unit(4, '\0');
      for (int k = 0; k < 4; ++k)
        unit[static_cast<std::size_t>(big ? 3 - k : k)] = static_cast<char>((c >> (8 * k)) & 0xFF);
      out += unit;
    }
    return out;
  };
  const std::u16string b16 = u"{\"k\": \"é\"}";
  const std::u32string b32 = U"{\"k\": \"é\"}";
  for (bool big : {false, true}) {
    for (bool bom : {false, true}) {
      EXPECT_EQ(read_json(utf16(b16, big, bom)), read_json(body)) << big << bom;
      EXPECT_EQ(read_json(utf32(b32, big, bom)), read_json(body)) << big << bom;
    }
  }
  EXPECT_EQ(read_json(utf16(u"7", true, false)), Json(7));
  // An unpaired surrogate is not valid UTF-16.
  EXPECT_FALSE(read_json(utf16(u"\"", false, true) + "\x00\xD8"s + utf16(u"\"", false, false)));
}

TEST(ReadJson, Faults) {
  for (const std::string& bad : {""s,
                                 " "s,
                                 "{"s,
                                 "[1,]"s,
                                 "{\"a\" 1}"s,
                                 "{'a': 1}"s,
                                 "01"s,
                                 "1."s,
                                 ".5"s,
                                 "+1"s,
                                 "-NaN"s,
                                 "nan"s,
                                 "True"s,
                                 "1 2"s,
                                 "\"a\nb\""s,
                                 "\"\\x\""s,
                                 "\"\\ud800\""s,
                                 "\"\\udc00x\""s,
                                 "\"\xff\""s,
                                 "\xEF\xBB\xBF\xEF\xBB\xBF{}"s,
                                 "{\"a\": 1}}"s,
                                 "\"abc"s,
                                 "\"\\u12\""s,
                                 "\"\\u12g4\""s,
                                 "\"\\ud83d\\u12\""s,
                                 "[[1], {\"a\": [2,]}]"s,
                                 "[[1, 2], [3, [4"s,
                                 "{\"a\": {\"b\": 1}, \"c\""s,
                                 "[1] x"s}) {
    EXPECT_FALSE(read_json(bad)) << bad;
  }
}

TEST(ReadJson, NestedListsAndObjectsReadBackAsWritten) {
  for (const std::string& text : {"[[1, 2], [3, [4, 5], 6], [], [[]], 7]"s,
                                  R"({"a": [[1], [2, 3]], "b": {"c": [4], "d": {}}, "e": [{"f": [5, 6]}, {}]})"s,
                                  R"([{"x": [[0, 40, 255], [1, 40, 254]]}, {"x": [[2, 40, 253]]}])"s}) {
    const auto v = read_json_utf8(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(write_json(*v), text);
  }
  // A repeated key keeps its first place and takes the last value, at any
  // depth.
  const auto v = read_json_utf8(R"({"a": {"x": 1, "y": 2, "x": [3]}, "b": 4, "a": {"z": 5}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_json(*v), R"({"a": {"z": 5}, "b": 4})");
}

TEST(ReadJson, NestingDepthIsBounded) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(read_json(nested(kJsonMaxDepth)));
  EXPECT_FALSE(read_json(nested(kJsonMaxDepth + 1)));
  EXPECT_FALSE(read_json(nested(200000)));
}

TEST(ReadJson, Utf8ReaderRefusesMarkAndOtherEncodings) {
  EXPECT_TRUE(read_json_utf8(R"({"a": "é"})"));
  EXPECT_FALSE(read_json_utf8("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(read_json_utf8("\xFF\xFE{\x00}\x00"s));
  EXPECT_FALSE(read_json_utf8("\"\xc3\""));
}

TEST(ParseDecimal, LongDigitStringsAndRange) {
  EXPECT_EQ(parse_decimal(std::string(5000, '9')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal("0." + std::string(5000, '0') + "1"), 0.0);
  EXPECT_EQ(parse_decimal("-1e99999999999999999999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal("1" + std::string(400, '0') + "e-800"), 0.0);
  EXPECT_EQ(parse_decimal("0.000" + std::string(400, '0') + "1e800"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal("2.5"), 2.5);
}

}  // namespace
}  // namespace corv
