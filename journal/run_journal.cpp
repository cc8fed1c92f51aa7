#include "journal/run_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/path_text.h"
#include "core/utf8.h"

namespace corv::journal {

namespace {

[[noreturn]] void raise_os(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path_utf8(path) + "'");
}

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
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

// The log opened for appending, with what a write needs to know of it.
struct LogFile {
  Fd fd;
  std::uintmax_t size = 0;
  std::size_t missing_feed = 0;  // 1 when the last byte is not a line feed
};

// Opens the log without blocking and refuses anything but a regular file:
// a FIFO or a device in its place would otherwise hold the window's thread
// in open() or write(). Nothing when the file is missing and `create` is
// false.
std::optional<LogFile> open_log(const std::filesystem::path& path, bool create) {
  // Read as well as write, to look at the last byte.
  int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  LogFile log{Fd(::open(path.c_str(), flags, 0666))};
  if (log.fd.get() < 0) {
    if (errno == ENOENT && !create) return std::nullopt;
    raise_os(errno, path);
  }
  struct stat st {};
  if (::fstat(log.fd.get(), &st) != 0) raise_os(errno, path);
  if (!S_ISREG(st.st_mode)) throw OsError(std::string(NOT_REGULAR_FILE) + ": '" + path_utf8(path) + "'");
  log.size = static_cast<std::uintmax_t>(st.st_size);
  if (log.size > 0) {
    char last = '\n';
    ssize_t n;
    do {
      n = ::pread(log.fd.get(), &last, 1, st.st_size - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) raise_os(errno, path);
    if (n == 1 && last != '\n') log.missing_feed = 1;
  }
  return log;
}

// Every text of a record as valid UTF-8: a stop reason taken from a damaged
// source must not cost the record, so each malformed sequence becomes
// U+FFFD.
Json with_valid_text(const Json& value) {
  if (value.is_string()) return utf8_replacing_invalid(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(with_valid_text(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [name, item] : value.items()) {
      std::string key = utf8_replacing_invalid(name);
      if (out.contains(key)) throw std::logic_error("Run record member \"" + key + "\" repeats a key.");
      out[key] = with_valid_text(item);
    }
    return out;
  }
  return value;
}

// Splits at LF, CR or CR LF.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The library's search, not a loop over each byte: the fuzz build traces
  // every comparison in the project's own code.
  for (std::size_t i = text.find_first_of("\r\n"); i != std::string_view::npos; i = text.find_first_of("\r\n", start)) {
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
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf, n) + utc_offset_text(local, t);
}

RunJournal::RunJournal(std::filesystem::path path, WallClock wall_clock)
    : path_(std::move(path)),
      wall_clock_(wall_clock ? std::move(wall_clock) : WallClock([] { return std::chrono::system_clock::now(); })) {}

std::filesystem::path RunJournal::previous_path() const {
  std::filesystem::path previous = path_;
  previous.replace_extension(std::string(PREVIOUS_SUFFIX));
  return previous;
}

RunRecord RunJournal::record(std::string_view event, const Details& details) {
  RunRecord record = Json::object();
  record["time"] = local_time_text(wall_clock_());
  record["event"] = utf8_replacing_invalid(event);
  for (const auto& [name, value] : details) {
    std::string key = utf8_replacing_invalid(name);
    if (record.contains(key)) {
      throw std::logic_error("Run record detail \"" + key + "\" repeats a key.");
    }
    record[key] = with_valid_text(value);
  }
  std::string line = write_json(record);
  line += '\n';

  std::optional<LogFile> log = open_log(path_, false);
  if (log && log->size + log->missing_feed + line.size() > MAX_BYTES) {
    log.reset();
    if (::rename(path_.c_str(), previous_path().c_str()) != 0) raise_os(errno, path_);
  }
  if (!log) log = open_log(path_, true);
  // A crash or a full disk can leave the last line without its line feed;
  // ending it here keeps the new record on a line of its own.
  if (log->missing_feed) line.insert(line.begin(), '\n');
  try {
    write_all(log->fd.get(), line, path_);
  } catch (const OsError&) {
    // A short write (a full disk) leaves the start of the record behind;
    // the log keeps only whole lines, so it goes back to its size before
    // this append. If even that fails, the next append ends the cut line.
    if (::ftruncate(log->fd.get(), static_cast<off_t>(log->size)) != 0) {
    }
    throw;
  }
  if (log->fd.release_close() != 0) raise_os(errno, path_);
  return record;
}

std::vector<RunRecord> RunJournal::recent() const {
  std::string tail;
  {
    // Without O_NONBLOCK a FIFO in the log's place would hold the window's
    // thread in open() until some writer came along.
    Fd fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0) return {};
    off_t from = size > static_cast<off_t>(TAIL_BYTES) ? size - static_cast<off_t>(TAIL_BYTES) : 0;
    if (::lseek(fd.get(), from, SEEK_SET) < 0) return {};
    // Only what the file holds: most logs are far shorter than the window.
    tail.resize(static_cast<std::size_t>(size - from));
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

std::optional<RunRecord> RunJournal::last_stop() const { return last_stop(recent()); }

std::optional<RunRecord> RunJournal::last_stop(std::vector<RunRecord> records) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    auto event = it->find("event");
    if (event != it->end() && event->is_string() && event->get<std::string>() == "stop") {
      return std::move(*it);
    }
  }
  return std::nullopt;
}

}  // namespace corv::journal
