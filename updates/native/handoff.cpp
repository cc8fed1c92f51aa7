#include "updates/native/handoff.h"

#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/json.h"
#include "core/path_text.h"
#include "updates/fetch/fetch.h"
#include "updates/fetch/version.h"
#include "updates/native/archive.h"
#include "updates/native/data.h"
#include "updates/native/files.h"

namespace corv::updates {

namespace fs = std::filesystem;

namespace {

bool lower_hex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<fs::path> judge_pointer(const fs::path& data, const std::string& target, const std::string& current,
                                      bool allow_same) {
  const fs::path pointer = data / "current.json";
  if (fs::file_size(pointer) > MAX_POINTER) return std::nullopt;
  auto value = read_json(files::read_file(pointer, MAX_POINTER));
  if (!value || !value->is_object() || value->size() != 3 || !value->contains("version") ||
      !value->contains("target") || !value->contains("directory")) {
    return std::nullopt;
  }
  const Json& v = *value;
  if (!v["target"].is_string() || v["target"] != target) return std::nullopt;
  if (!v["version"].is_string() || !v["directory"].is_string()) return std::nullopt;
  const std::string& ver = v["version"].get_ref<const std::string&>();
  const std::string& directory = v["directory"].get_ref<const std::string&>();
  const std::string stem = target + "-" + ver + "-";
  if (directory.size() != stem.size() + 16 || directory.compare(0, stem.size(), stem) != 0 ||
      !lower_hex(std::string_view(directory).substr(stem.size()))) {
    return std::nullopt;
  }
  const ReleaseVersion installed = version(ver);
  const ReleaseVersion running = version(current);
  if (installed < running || (installed == running && !allow_same)) return std::nullopt;

  fs::path entry = data / "versions" / directory / executable_relative(target);
  if (files::is_link(entry) || fs::status(entry).type() != fs::file_type::regular) return std::nullopt;
  if (!files::can_start(entry)) return std::nullopt;
  // A pointer must never make the program start itself again.
  const fs::path self = running_executable();
  if (!self.empty() && files::same_file(entry, self)) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<fs::path> installed_entry(const std::string& target, const std::string& current, const fs::path& root,
                                        bool allow_same) {
  const fs::path data = root.empty() ? data_root() : root;
  try {
    return judge_pointer(data, target, current, allow_same);
  } catch (const std::exception&) {
    // Installed state is outside input: whatever is wrong with it means
    // there is no build to hand over to.
    return std::nullopt;
  }
}

std::vector<std::string> launch_command(const fs::path& entry, const std::string& target) {
  if (target.rfind("macos-", 0) == 0) {
    return {"/usr/bin/open", "-n", entry.parent_path().parent_path().parent_path().string()};
  }
  return {path_utf8(entry)};
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("windows_command_line needs a program");
  // The program name ends at the next quote, whatever comes before it:
  // backslashes in it are never escapes, and it cannot itself hold a quote.
  if (argv[0].find('"') != std::string::npos) throw std::invalid_argument("a program name cannot hold a quote");
  std::string line = "\"" + argv[0] + "\"";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    // Inside quotes, backslashes are literal except before a quote, where
    // each pair stands for one backslash and an odd one escapes the quote.
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
  }
  return line;
}

bool hand_off(const std::string& target, const std::string& current, const fs::path& root) {
  auto entry = installed_entry(target, current, root);
  if (!entry) return false;
  try {
    start_process(launch_command(*entry, target));
    return true;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace corv::updates
