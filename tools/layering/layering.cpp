#include "tools/layering/layering.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace corv::layering {

namespace fs = std::filesystem;

namespace {

// The thin layer over Tcl/Tk needs only core, so it sits right above it,
// where the practice screen under desktop/ can reach it as well as the
// application.
constexpr std::array<std::string_view, 9> kOrder{"core",     "tk",      "desktop", "recognition", "settings",
                                                 "sessions", "journal", "updates", "app"};

// Folders outside the order: the shared test code, the maintainers' tools,
// the benchmarks and the fuzz programs.
constexpr std::array<std::string_view, 4> kOutside{"testkit", "tools", "bench", "fuzz"};

int rank_of(std::string_view module) {
  const auto* it = std::find(kOrder.begin(), kOrder.end(), module);
  return it == kOrder.end() ? -1 : static_cast<int>(it - kOrder.begin());
}

bool known_module(std::string_view module) {
  return rank_of(module) >= 0 || std::find(kOutside.begin(), kOutside.end(), module) != kOutside.end();
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The first folder of a path relative to the root; "" for a file at the top.
std::string top_folder(std::string_view rel) {
  const auto slash = rel.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

bool is_test_support(std::string_view rel) { return ends_with(rel, "_testing.h") || top_folder(rel) == "testkit"; }

// Test code: the tests, the test-support headers, the test kit, the
// benchmarks and the fuzz programs.
bool is_test_code(std::string_view rel) {
  return ends_with(rel, "_test.cpp") || ends_with(rel, "_guitest.cpp") || ends_with(rel, "_e2etest.cpp") ||
         ends_with(rel, "_winetest.cpp") || is_test_support(rel) || top_folder(rel) == "bench" ||
         top_folder(rel) == "fuzz";
}

// Why code of `from` may not use `to`; empty when it may.
std::string refusal(const std::string& from, bool test_code, const std::string& to) {
  if (from == to) return {};
  if (to == "testkit") return test_code ? std::string() : "only tests use testkit";
  const int to_rank = rank_of(to);
  if (to_rank < 0) return to + " is no library of the program";
  const int from_rank = rank_of(from);
  if (from_rank >= 0) {
    return to_rank <= from_rank ? std::string() : from + " comes before " + to;
  }
  return to == "app" ? from + " may not use app" : std::string();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of a quoted include on this line, if it is one.
std::optional<std::string> quoted_include(std::string_view line) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skip_blanks();
  if (i >= line.size() || line[i] != '#') return std::nullopt;
  ++i;
  skip_blanks();
  if (line.substr(i, 7) != "include") return std::nullopt;
  i += 7;
  skip_blanks();
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  const auto close = line.find('"', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(i + 1, close - i - 1));
}

struct Command {
  std::string name;  // lower case
  std::vector<std::string> args;
};

// The commands of a CMakeLists.txt with their arguments split as CMake
// splits them (quotes removed, comments dropped, nested parentheses kept in
// the argument they belong to). Enough for the commands read here.
std::vector<Command> parse_cmake(std::string_view text) {
  std::vector<Command> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto skip_comment = [&] {
    while (i < n && text[i] != '\n') ++i;
  };
  const auto read_quoted = [&](std::string& into) {
    ++i;
    while (i < n && text[i] != '"') {
      if (text[i] == '\\' && i + 1 < n) ++i;
      into += text[i++];
    }
    ++i;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '#') {
      skip_comment();
    } else if (c == '"') {
      std::string ignored;
      read_quoted(ignored);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::string name;
      while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
      }
      while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= n || text[i] != '(') continue;
      ++i;
      Command command{std::move(name), {}};
      std::string arg;
      bool have_arg = false;
      const auto push = [&] {
        if (have_arg) command.args.push_back(std::move(arg));
        arg.clear();
        have_arg = false;
      };
      int depth = 1;
      while (i < n && depth > 0) {
        const char a = text[i];
        if (a == '"') {
          read_quoted(arg);
          have_arg = true;
        } else if (a == '#') {
          push();
          skip_comment();
        } else if (std::isspace(static_cast<unsigned char>(a))) {
          push();
          ++i;
        } else {
          if (a == '(') ++depth;
          if (a == ')' && --depth == 0) {
            ++i;
            break;
          }
          arg += a;
          have_arg = true;
          ++i;
        }
      }
      push();
      out.push_back(std::move(command));
    } else {
      ++i;
    }
  }
  return out;
}

// One folder with a CMakeLists.txt that defines targets.
struct Unit {
  std::string folder;                              // relative to the root
  std::vector<std::string> targets;                // the library first
  std::vector<std::pair<std::string, bool>> deps;  // name, for tests only
};

bool is_test_target(std::string_view name) {
  return ends_with(name, "_test") || ends_with(name, "_guitest") || ends_with(name, "_e2etest");
}

Unit read_unit(const std::string& folder, std::string_view text) {
  Unit unit{folder, {}, {}};
  for (const Command& command : parse_cmake(text)) {
    const auto& args = command.args;
    if (command.name == "corv_module") {
      enum { kNone, kName, kDeps, kTestDeps } mode = kNone;
      for (const std::string& arg : args) {
        if (arg == "NAME") {
          mode = kName;
        } else if (arg == "DEPS") {
          mode = kDeps;
        } else if (arg == "TEST_DEPS") {
          mode = kTestDeps;
        } else if (mode == kName) {
          unit.targets.insert(unit.targets.begin(), arg);
        } else if (mode != kNone) {
          unit.deps.emplace_back(arg, mode == kTestDeps);
        }
      }
    } else if ((command.name == "add_executable" || command.name == "add_library") && !args.empty() &&
               args[0].find('$') == std::string::npos) {
      unit.targets.push_back(args[0]);
    } else if (command.name == "target_link_libraries" && !args.empty()) {
      const bool for_tests = is_test_target(args[0]);
      for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "PRIVATE" || arg == "PUBLIC" || arg == "INTERFACE" || arg.find('$') != std::string::npos) {
          continue;
        }
        unit.deps.emplace_back(arg, for_tests);
      }
    }
  }
  return unit;
}

class Tree {
 public:
  explicit Tree(const fs::path& root) : root_(root) {}

  std::vector<std::string> check() {
    scan();
    if (sources_.empty()) return {"no module sources under " + root_.generic_string()};
    check_declarations();
    for (const std::string& rel : sources_) check_includes(rel);
    std::sort(findings_.begin(), findings_.end());
    return findings_;
  }

 private:
  void scan() {
    std::error_code ec;
    for (const auto& top : fs::directory_iterator(root_, ec)) {
      const std::string name = top.path().filename().string();
      if (!top.is_directory() || !known_module(name)) continue;
      for (auto it = fs::recursive_directory_iterator(top.path(), ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string rel = fs::relative(it->path(), root_).generic_string();
        const std::string file = it->path().filename().string();
        if (file == "CMakeLists.txt") {
          Unit unit = read_unit(fs::path(rel).parent_path().generic_string(), read_file(it->path()));
          if (!unit.targets.empty() || !unit.deps.empty()) units_.push_back(std::move(unit));
        } else if (ends_with(file, ".h") || ends_with(file, ".cpp") || ends_with(file, ".inc") ||
                   ends_with(file, ".h.in")) {
          sources_.push_back(rel);
        }
      }
    }
    std::sort(sources_.begin(), sources_.end());
    for (std::size_t u = 0; u < units_.size(); ++u) {
      for (const std::string& target : units_[u].targets) unit_of_target_[target] = u;
    }
  }

  // The unit of the nearest folder above `rel` that has one.
  std::optional<std::size_t> unit_of(const std::string& rel) const {
    for (fs::path folder = fs::path(rel).parent_path(); !folder.empty(); folder = folder.parent_path()) {
      const std::string name = folder.generic_string();
      for (std::size_t u = 0; u < units_.size(); ++u) {
        if (units_[u].folder == name) return u;
      }
    }
    return std::nullopt;
  }

  // The units `unit` reaches through its declared dependencies (its tests'
  // as well for test code), itself included.
  std::set<std::size_t> reach(std::size_t unit, bool test_code) const {
    std::set<std::size_t> seen{unit};
    std::vector<std::size_t> todo;
    const auto follow = [&](std::size_t from, bool with_tests) {
      for (const auto& [dep, for_tests] : units_[from].deps) {
        if (for_tests && !with_tests) continue;
        const auto it = unit_of_target_.find(dep);
        if (it != unit_of_target_.end() && seen.insert(it->second).second) todo.push_back(it->second);
      }
    };
    follow(unit, test_code);
    while (!todo.empty()) {
      const std::size_t next = todo.back();
      todo.pop_back();
      follow(next, false);
    }
    return seen;
  }

  std::string library_of(std::size_t unit) const {
    return units_[unit].targets.empty() ? units_[unit].folder : units_[unit].targets.front();
  }

  void check_declarations() {
    for (const Unit& unit : units_) {
      const std::string from = top_folder(unit.folder + "/");
      const std::string where = unit.folder + "/CMakeLists.txt: ";
      for (const auto& [dep, for_tests] : unit.deps) {
        const auto it = unit_of_target_.find(dep);
        if (it == unit_of_target_.end()) continue;
        const std::string to = top_folder(units_[it->second].folder + "/");
        const bool test_code = for_tests || from == "testkit" || from == "bench" || from == "fuzz";
        const std::string why = refusal(from, test_code, to);
        if (!why.empty()) findings_.push_back(where + "depends on " + dep + ", but " + why);
      }
    }
  }

  void check_includes(const std::string& rel) {
    const std::string from = top_folder(rel);
    const bool test_code = is_test_code(rel);
    const std::optional<std::size_t> unit = unit_of(rel);
    std::optional<std::set<std::size_t>> reachable;
    std::istringstream lines(read_file(root_ / rel));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const std::optional<std::string> included = quoted_include(line);
      if (!included) continue;
      const std::string to = top_folder(*included);
      // Names without a module folder are the folder's own generated headers.
      if (!known_module(to)) continue;
      const std::string where = rel + ":" + std::to_string(number) + ": includes " + *included + ", but ";
      if (const std::string why = refusal(from, test_code, to); !why.empty()) {
        findings_.push_back(where + why);
        continue;
      }
      if (!test_code && is_test_support(*included)) {
        findings_.push_back(where + "production code never includes a test-support header");
        continue;
      }
      const std::optional<std::size_t> target = unit_of(*included);
      if (!unit || !target || *unit == *target) continue;
      if (!reachable) reachable = reach(*unit, test_code);
      if (!reachable->count(*target)) {
        findings_.push_back(where + units_[*unit].folder + "/CMakeLists.txt declares no dependency that reaches " +
                            library_of(*target));
      }
    }
  }

  fs::path root_;
  std::vector<std::string> sources_;
  std::vector<Unit> units_;
  std::map<std::string, std::size_t> unit_of_target_;
  std::vector<std::string> findings_;
};

}  // namespace

std::vector<std::string> check_tree(const fs::path& root) { return Tree(root).check(); }

}  // namespace corv::layering
