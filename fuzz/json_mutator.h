// A mutation that keeps a settings file a JSON document: one value, key or
// list length changed the way a settings reader cares about. Byte-level
// mutation spends nearly all its time inside long colour lists and rarely
// yields a document whose structure differs; this reaches the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corv::fuzz {

// Parses `text` as JSON; when it parses, changes one thing in it (a number
// to a nearby or boundary value, a text to digits or a name, a member
// removed or renamed, a list made shorter or longer, a value of another
// type) and returns the document in the written form. Nothing when `text`
// is not JSON.
std::optional<std::string> mutate_json_text(std::string_view text, unsigned seed);

// For LLVMFuzzerCustomMutator: mutate_json_text most of the time, and
// libFuzzer's own byte mutation otherwise and whenever the input is not
// JSON or the result would not fit in `max_size`.
std::size_t mutate_json(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed);

}  // namespace corv::fuzz

// Defines the custom mutator of a fuzz program as mutate_json.
#define CORV_FUZZ_JSON_MUTATOR                                                                               \
  extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size, \
                                                 unsigned seed) {                                            \
    return ::corv::fuzz::mutate_json(data, size, max_size, seed);                                            \
  }
