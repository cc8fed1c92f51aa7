// An update of the Windows program, end to end: the later release is packed
// by the release builder and served over HTTPS from the machine beside Wine;
// Corvelle.exe, started as a person starts it, finds it, shows it on its
// Updates page, installs it into its data folder when its Install button is
// clicked and restarts into it from its Restart button. A release whose
// archive does not match its digest is refused and installs nothing.
//
// The server's side (corv_update_host) names its folder, its certificate
// authority and its proxy in CORV_UPDATE_FOLDER, CORV_UPDATE_CA and
// CORV_UPDATE_PROXY. Each program started here is a copy of the release
// folder of this test's own, carrying the test's authority as its CA
// bundle, with a home folder of its own and the proxy in its environment;
// nothing of the Wine prefix is changed. The program is driven only through what a person has:
// its windows, their titles, the pixels on the screen and the mouse.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/layout.h"
#include "app/pages/page_builders.h"
#include "app/shell.h"
#include "app/styles.h"
#include "app/update_control.h"
#include "app/windows/runtime.h"
#include "app/windows/wine_program_testing.h"
#include "core/json.h"
#include "testkit/temp_folder.h"
#include "tk/interp.h"
#include "updates/fetch/fetch.h"
#include "updates/fetch/identity.h"
#include "updates/native/archive.h"
#include "updates/native/install.h"
#include "updates/native/release.h"
#include "updates/native/release_testing.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using desktop::Rgb;
using testing::draw_sample;
using testing::find_in;
using testing::find_window;
using testing::Found;
using testing::Rect;
using testing::shoot;
using testing::Shot;
using testing::TextSample;
using testing::wait_until;
using testing::window_rect;
using testing::windows_shown;
using testkit::slurp;

constexpr const char* kTarget = "windows-x64";
// Where the text samples are drawn, before the program is started.
constexpr int kSampleLeft = 0, kSampleTop = 880;

std::wstring wide(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring(); }

// A folder of the machine beside Wine, as this program reaches it: through
// drive Z:, the host's root.
fs::path from_host(const std::string& host_path) { return fs::path(wide("Z:" + host_path)).make_preferred(); }

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Draws `text` in a widget of `kind` with a Tk of the test's own, in the
// program's styles, and keeps the pixels of the text alone.
TextSample sample(const tk::Interp& tk, const std::string& kind, std::string_view text, const std::string& style = "") {
  return draw_sample(tk, kind, text, style, kSampleLeft, kSampleTop, [](const tk::Interp& drawing, const Rect& r) {
    // Wine draws what Tk asked for on its own time; read until two reads
    // agree.
    Shot shot, again;
    wait_until(
        [&] {
          drawing.call({"update"});
          again = shoot(r);
          const bool same = !again.px.empty() && again.px == shot.px;
          shot = std::move(again);
          return same;
        },
        5);
    return shot;
  });
}

// Keeps what `window` shows as a binary PPM in the build's folder for the
// update test, for a person to look at when a step fails.
std::string keep_shot(HWND window, const std::string& name) {
  const Shot shot = shoot(window_rect(window));
  const fs::path folder = fs::path(wide(CORV_UPDATE_SHOTS)).make_preferred();
  fs::create_directories(folder);
  std::string ppm = "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
  for (const Rgb& c : shot.px) ppm += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  write_file(folder / wide(name + ".ppm"), ppm);
  return "screen kept in " + std::string(CORV_UPDATE_SHOTS) + "/" + name + ".ppm\n";
}

// Where nothing of the program's window is, so no button shows hovered.
void park_pointer() { SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2); }

// A left click at a screen point, as the mouse sends it.
void click(int x, int y) {
  SetCursorPos(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  INPUT input[2] = {};
  input[0].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].type = INPUT_MOUSE;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input[0], sizeof(INPUT));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  SendInput(1, &input[1], sizeof(INPUT));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  park_pointer();
}

// A started Corvelle.exe; killed if the test leaves it running.
class Program {
 public:
  Program(const fs::path& exe, const std::vector<std::pair<std::wstring, std::wstring>>& env) {
    // The child inherits this process's environment, with these entries.
    for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), value.c_str());
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_)) {
      ADD_FAILURE() << "cannot start " << exe.string() << ": error " << GetLastError();
      info_ = {};
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (info_.hProcess == nullptr) return;
    if (running()) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  DWORD pid() const { return info_.dwProcessId; }
  bool running() const { return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  std::optional<DWORD> wait(double seconds) const {
    if (info_.hProcess == nullptr) return std::nullopt;
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
};

// The executable that process `pid` runs.
std::optional<fs::path> program_image(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  std::wstring name(32768, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  const bool known = QueryFullProcessImageNameW(process, 0, name.data(), &size) != 0;
  CloseHandle(process);
  if (!known) return std::nullopt;
  name.resize(size);
  return fs::path(name);
}

// Asks a window's program to close, as the window's close button does, and
// waits for process `pid` to end; answers its exit status.
std::optional<DWORD> close_and_wait(HWND window, DWORD pid, double seconds) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (process == nullptr) return std::nullopt;
  std::optional<DWORD> status;
  if (WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    status = code;
  }
  CloseHandle(process);
  return status;
}

class UpdateOnWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The samples are drawn by a Tk of the test's own, in the program's
    // styles, before any program window is on the screen.
    tk_ = new tk::Interp(tk::Interp::tk());
    testing::style_for_samples(*tk_);
  }
  static void TearDownTestSuite() {
    delete tk_;
    tk_ = nullptr;
  }
  static inline tk::Interp* tk_ = nullptr;

  void SetUp() override {
    const char* folder = std::getenv("CORV_UPDATE_FOLDER");
    const char* proxy = std::getenv("CORV_UPDATE_PROXY");
    if (folder == nullptr || proxy == nullptr || std::getenv("CORV_UPDATE_CA") == nullptr) {
      GTEST_SKIP() << "run by corv_update_host, which serves the release (ctest -R windows_update_on_wine)";
    }
    server_ = from_host(folder);
    proxy_ = proxy;
    home_ = server_ / ("home-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(home_);
  }

  // Packs the later release's folder with the release builder for this
  // build's update server and puts its feed and archive where the server
  // finds them; `serve` may change the archive's bytes as served.
  updates::testing::BuiltRelease publish(const std::function<void(std::string&)>& serve = {}) {
    updates::testing::ReleasePlan plan;
    plan.target = kTarget;
    plan.version = CORV_NEXT_VERSION;
    plan.base = updates::BASE;
    plan.files.clear();
    const fs::path release = fs::path(wide(CORV_NEXT_RELEASE)).make_preferred();
    const std::string executable = updates::executable_relative(kTarget);
    for (const auto& entry : fs::recursive_directory_iterator(release)) {
      if (!entry.is_regular_file()) continue;
      const std::u8string relative = entry.path().lexically_relative(release).generic_u8string();
      updates::testing::FilePlan file;
      file.path.assign(relative.begin(), relative.end());
      file.data = slurp(entry.path());
      file.mode = file.path == executable ? 493 : 420;
      file.deflate = true;
      plan.files.push_back(std::move(file));
    }
    updates::testing::BuiltRelease built = updates::testing::build_release(plan);
    std::string served = built.payload;
    if (serve) serve(served);
    const auto on_server = [&](const std::string& url) {
      // The path after the host: the server's folder holds it as it is.
      return server_ / "www" / fs::path(wide(url.substr(url.find('/', std::string("https://").size()) + 1)));
    };
    write_file(on_server(built.manifest.url), served);
    write_file(on_server(updates::feed(kTarget)), write_json(built.document));
    return built;
  }

  // Starts the program from a copy of its release folder of this test's
  // own, whose CA bundle is the test's certificate authority: the program
  // always trusts the bundle beside it. The home folder is the test's own,
  // and the proxy takes the program's requests to the test's server.
  std::unique_ptr<Program> start() {
    const fs::path release = fs::path(wide(CORV_OLD_PROGRAM)).make_preferred().parent_path();
    const fs::path copy = home_ / "program" / "Corvelle";
    // File by file: this C++ library's recursive copy refuses a folder that
    // exists on Windows.
    for (const auto& entry : fs::recursive_directory_iterator(release)) {
      const fs::path to = copy / entry.path().lexically_relative(release);
      if (entry.is_directory()) {
        fs::create_directories(to);
      } else {
        fs::create_directories(to.parent_path());
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
      }
    }
    const fs::path ca = from_host(std::getenv("CORV_UPDATE_CA"));
    write_file(copy / "certifi" / "cacert.pem", slurp(ca));
    return std::make_unique<Program>(copy / "Corvelle.exe", std::vector<std::pair<std::wstring, std::wstring>>{
                                                                {L"USERPROFILE", home_.wstring()},
                                                                {L"HTTPS_PROXY", wide(proxy_)},
                                                            });
  }

  // Waits until `s` shows in `window`; answers where.
  std::optional<Found> find(HWND window, const TextSample& s, double seconds) {
    std::optional<Found> found;
    wait_until(
        [&] {
          const Rect where = window_rect(window);
          found = find_in(shoot(where), where, s);
          return found.has_value();
        },
        seconds, std::chrono::milliseconds(200));
    return found;
  }

  fs::path data_folder() const { return home_ / "Library" / "Application Support" / "Corvelle"; }
  std::string requests() const { return slurp(server_ / "requests.log"); }

  fs::path server_;
  std::string proxy_;
  fs::path home_;
};

const std::string kOldTitle = window_title(updates::VERSION);
const std::string kNewTitle = window_title(CORV_NEXT_VERSION);

TEST_F(UpdateOnWine, FoundShownInstalledAndRestartedIntoTheNewVersion) {
  const updates::testing::BuiltRelease built = publish();
  const TextSample install = sample(*tk_, "ttk::button", kInstallUpdateText);
  const TextSample restart = sample(*tk_, "ttk::button", kRestartText);
  const TextSample required =
      sample(*tk_, "ttk::label", std::string(kRequiredPrefix) + CORV_NEXT_VERSION + std::string(kRequiredSuffix));
  const TextSample installed = sample(*tk_, "ttk::label", kInstalledText);
  const TextSample panel =
      sample(*tk_, "ttk::button", std::string(kClosedSign) + std::string(pages::kAppUpdatesTitle), "Quiet.TButton");
  for (const TextSample* s : {&install, &restart, &required, &installed}) ASSERT_FALSE(s->px.empty());
  park_pointer();

  auto program = start();
  HWND window = nullptr;
  ASSERT_TRUE(
      wait_until([&] { return (window = find_window({.title = kOldTitle, .pid = program->pid()})) != nullptr; }, 60))
      << "no window titled Corvelle " << updates::VERSION << " of process " << program->pid()
      << (program->running() ? " (running)\n" : " (ended)\n") << windows_shown();

  // The first automatic check finds the release: the Updates page shows
  // it, and Install is offered.
  if (!find(window, required, 60)) {
    // What the update section says instead.
    if (const std::optional<Found> header = find(window, panel, 5)) {
      click(header->center_x(), header->center_y());
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ADD_FAILURE() << "the required update is not shown\n" << keep_shot(window, "required") << requests();
  }
  const std::optional<Found> install_at = find(window, install, 10);
  ASSERT_TRUE(install_at) << "no enabled Install button\n" << requests();
  click(install_at->center_x(), install_at->center_y());

  const std::optional<Found> restart_at = find(window, restart, 60);
  ASSERT_TRUE(restart_at) << "no enabled Restart button after installing\n"
                          << keep_shot(window, "installed") << requests();
  EXPECT_TRUE(find(window, installed, 5));
  const fs::path version_folder = data_folder() / "versions" / updates::install_key(built.manifest);
  EXPECT_TRUE(fs::is_regular_file(version_folder / "Corvelle.exe"));
  EXPECT_TRUE(fs::is_regular_file(version_folder / "lib" / "tcl8.6" / "init.tcl"));
  EXPECT_EQ(slurp(version_folder / "Corvelle.exe"), slurp(fs::path(wide(CORV_NEXT_RELEASE)) / "Corvelle.exe"));
  EXPECT_TRUE(fs::is_regular_file(data_folder() / "current.json"));

  // Restart: the installed build starts, shows its own version, and the
  // old one closes.
  click(restart_at->center_x(), restart_at->center_y());
  HWND next = nullptr;
  ASSERT_TRUE(wait_until([&] { return (next = find_window({.title = kNewTitle})) != nullptr; }, 60))
      << "no window titled Corvelle " << CORV_NEXT_VERSION << " after Restart";
  EXPECT_EQ(program->wait(30), std::optional<DWORD>(0));
  DWORD next_pid = 0;
  GetWindowThreadProcessId(next, &next_pid);
  EXPECT_NE(next_pid, program->pid());
  // The new window is the installed build's, not a copy of the old one.
  const std::optional<fs::path> image = program_image(next_pid);
  ASSERT_TRUE(image);
  EXPECT_TRUE(fs::equivalent(*image, version_folder / "Corvelle.exe")) << image->string();
  EXPECT_EQ(close_and_wait(next, next_pid, 30), std::optional<DWORD>(0));
}

TEST_F(UpdateOnWine, ArchiveNotMatchingItsDigestIsRefusedAndNothingInstalled) {
  // The served archive differs from the one the feed's digest names in one
  // byte, and is as long.
  publish([](std::string& archive) {
    archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x5a);
  });
  const TextSample install = sample(*tk_, "ttk::button", kInstallUpdateText);
  // The message wraps; its first words are the failure and the verifier's text.
  const TextSample refused = sample(*tk_, "ttk::label", std::string(kInstallFailedPrefix) + updates::kChecksumMismatch);
  for (const TextSample* s : {&install, &refused}) ASSERT_FALSE(s->px.empty());
  park_pointer();

  auto program = start();
  HWND window = nullptr;
  ASSERT_TRUE(
      wait_until([&] { return (window = find_window({.title = kOldTitle, .pid = program->pid()})) != nullptr; }, 60))
      << windows_shown();
  const std::optional<Found> install_at = find(window, install, 60);
  ASSERT_TRUE(install_at) << "no enabled Install button\n" << requests();
  click(install_at->center_x(), install_at->center_y());
  EXPECT_TRUE(find(window, refused, 60)) << "the refusal is not shown\n" << keep_shot(window, "refused") << requests();
  EXPECT_NE(requests().find(".zip"), std::string::npos) << requests();

  // Nothing was installed or named, and no download was left behind.
  EXPECT_FALSE(fs::exists(data_folder() / "current.json"));
  if (fs::exists(data_folder() / "versions")) {
    EXPECT_TRUE(fs::is_empty(data_folder() / "versions"));
  }
  EXPECT_TRUE(program->running());
  EXPECT_EQ(close_and_wait(window, program->pid(), 30), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace corv::app

int main(int argc, char** argv) { return corv::app::testing::run_beside_release(argc, argv); }
