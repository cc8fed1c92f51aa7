// The text of the error a call raises, so a test can compare messages with
// one EXPECT_EQ. Header-only, but its users declare the test kit like any
// other part of it, so the dependency order can be checked.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace corv::testkit {

// Runs `call`: the what() of the E it raises (or of a kind derived from E),
// `none` when it returns normally. An error of any other kind propagates, so
// the test fails on it as an unexpected exception.
template <class E, class F>
std::string error_text(F&& call, std::string_view none) {
  try {
    std::forward<F>(call)();
  } catch (const E& e) {
    return e.what();
  }
  return std::string(none);
}

// Like error_text, but the error must be exactly of kind E: one derived from
// E, or any other std::exception, comes back as "wrong kind: <what>" so a
// comparison with the expected text fails and shows what came instead.
template <class E, class F>
std::string exact_error_text(F&& call, std::string_view none) {
  try {
    std::forward<F>(call)();
  } catch (const E& e) {
    if (typeid(e) != typeid(E)) return std::string("wrong kind: ") + e.what();
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong kind: ") + e.what();
  }
  return std::string(none);
}

}  // namespace corv::testkit
