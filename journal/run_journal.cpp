#include "journal/run_journal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace corv::journal {

namespace {

[[noreturn]] void raise_os(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path.string() + "'");
}

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close is seen (a full disk may report it
  // only here).
  int release_close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_os(errno, path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Splits at LF, CR or CR LF.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) throw OsError("Cannot read the local time.");
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S%z", &local);
  return std::string(buf, n);
}

RunJournal::RunJournal(std::filesystem::path path, WallClock wall_clock)
    : path_(std::move(path)),
      wall_clock_(wall_clock ? std::move(wall_clock) : WallClock([] {
        return std::chrono::system_clock::now();
      })) {}

std::filesystem::path RunJournal::previous_path() const {
  std::filesystem::path previous = path_;
  previous.replace_extension(std::string(PREVIOUS_SUFFIX));
  return previous;
}

RunRecord RunJournal::record(std::string_view event, const Details& details) {
  RunRecord record = Json::object();
  record["time"] = local_time_text(wall_clock_());
  record["event"] = std::string(event);
  for (const auto& [name, value] : details) {
    if (record.contains(name)) {
      throw std::logic_error("Run record detail \"" + name + "\" repeats a key.");
    }
    record[name] = value;
  }
  std::string line = write_json(record);
  line += '\n';

  struct stat st{};
  if (::stat(path_.c_str(), &st) == 0) {
    if (static_cast<std::uintmax_t>(st.st_size) + line.size() > MAX_BYTES) {
      if (::rename(path_.c_str(), previous_path().c_str()) != 0) raise_os(errno, path_);
    }
  } else if (errno != ENOENT) {
    raise_os(errno, path_);
  }

  Fd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) raise_os(errno, path_);
  write_all(fd.get(), line, path_);
  if (fd.release_close() != 0) raise_os(errno, path_);
  return record;
}

std::vector<RunRecord> RunJournal::recent() const {
  std::string tail;
  {
    Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0) return {};
    off_t from = size > static_cast<off_t>(TAIL_BYTES) ? size - static_cast<off_t>(TAIL_BYTES) : 0;
    if (::lseek(fd.get(), from, SEEK_SET) < 0) return {};
    tail.resize(TAIL_BYTES);
    std::size_t got = 0;
    while (got < tail.size()) {
      ssize_t n = ::read(fd.get(), tail.data() + got, tail.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {};
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    tail.resize(got);
  }

  // The window usually starts inside a line; that cut line fails to parse
  // and goes like any other damaged line.
  std::vector<RunRecord> records;
  for (std::string_view line : split_lines(tail)) {
    std::optional<Json> value = read_json_utf8(line);
    if (value && value->is_object()) records.push_back(std::move(*value));
  }
  return records;
}

std::optional<RunRecord> RunJournal::last_stop() const {
  std::vector<RunRecord> records = recent();
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    auto event = it->find("event");
    if (event != it->end() && event->is_string() && event->get<std::string>() == "stop") {
      return std::move(*it);
    }
  }
  return std::nullopt;
}

}  // namespace corv::journal
