// What the fuzz programs share: a scratch folder of their own, file
// helpers, the check that stops a run on a broken property, and the
// property every accepted release path must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corv::fuzz {

// A fresh folder under the system's temporary folder, made on first use
// and removed when the program ends.
const std::filesystem::path& scratch();

// Replaces the file at `path` with `bytes`.
void put_file(const std::filesystem::path& path, std::string_view bytes);

// The fuzz input as text.
inline std::string_view input(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// What LLVMFuzzerTestOneInput returns for an input that must not join the
// corpus whatever new code it reached: -1, which libFuzzer honours from
// version 15 on; for older versions the coverage the input left is wiped
// here, to the same effect.
int reject();

// Reports the broken property and aborts, which the fuzzer records as a
// crash with the input that caused it.
[[noreturn]] void broken(const char* property, std::string_view detail = {});

#define CORV_FUZZ_CHECK(condition, detail)                      \
  do {                                                          \
    if (!(condition)) ::corv::fuzz::broken(#condition, detail); \
  } while (0)

// Whether `relative`, a path inside a release without its top folder,
// names a file that stays inside that folder on every target system: no
// absolute or drive path, no empty, "." or ".." part, no backslash, colon
// or control character, no part that Windows would trim (trailing space
// or dot), and no Windows device name.
bool stays_inside_root(std::string_view relative);

}  // namespace corv::fuzz
