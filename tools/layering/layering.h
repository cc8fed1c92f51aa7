// The dependency order of the modules, read from the sources themselves, so
// that a back-edge fails a test instead of waiting for a reviewer.
//
// The modules from the bottom up are core, tk, desktop, recognition,
// settings, sessions, journal, updates and app; each may use only those
// before it.
// testkit/ and tools/ may use any module but app, and so may bench/; tests
// and test-support headers (named *_testing.h) may use testkit/ as well,
// and production code never includes a test-support header. Besides the
// order, every include that crosses folders must be backed by a dependency
// that the including folder's CMakeLists.txt declares (directly or through
// the libraries it links), so a header is never reachable by accident.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corv::layering {

// Every breach of the rules in the tree at `root`, one line each, as
// "<file>[:<line>]: <what>", sorted. Empty when the tree keeps the order.
// A tree without any module source is itself a finding, so a wrong root
// cannot pass.
std::vector<std::string> check_tree(const std::filesystem::path& root);

}  // namespace corv::layering
