// shell_preview OUT.png [PAGE]
//
// Builds the window shell with empty pages on the current X display, shows
// PAGE (default "Updates"), and saves the window to OUT.png with ImageMagick's
// "import". Run it on a virtual display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" shell_preview shell.png
#include <spawn.h>
#include <sys/wait.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/pages.h"
#include "app/shell.h"
#include "tk/interp.h"

extern char** environ;

namespace {

// Runs a program with its own argument vector (no shell) and waits for it.
int run(std::vector<std::string> argv) {
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: shell_preview OUT.png [PAGE]\n";
    return 2;
  }
  const std::optional<corv::app::PageId> page =
      argc == 3 ? corv::app::page_titled(argv[2]) : std::optional(corv::app::PageId::updates);
  if (!page) {
    std::cerr << "shell_preview: no page titled '" << argv[2] << "'\n";
    return 2;
  }
  try {
    corv::tk::Interp tk = corv::tk::Interp::tk();
    corv::app::StatusTexts texts(tk, "");
    corv::app::Shell shell(tk, CORV_PREVIEW_VERSION, texts);
    shell.initialize_accessibility();
    shell.navigate(*page);
    tk.call({"update"});
    std::string window = tk.call({"winfo", "id", "."});
    if (run({"import", "-window", window, argv[1]}) != 0) {
      std::cerr << "shell_preview: import failed\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "shell_preview: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
