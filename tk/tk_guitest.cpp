#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tk/interp.h"
#include "tk/var.h"

namespace corv::tk {
namespace {

constexpr const char* kHostile = "Maple [exec echo x] {";

TEST(TkLayer, HostileTextReachesLabelsTitlesAndTheClipboardLiterally) {
  Interp tk = Interp::tk();
  std::string label = tk.widget("ttk::label", ".", {"-text", kHostile});
  EXPECT_EQ(tk.call({label, "cget", "-text"}), kHostile);

  StringVar text(tk, kHostile);
  std::string shown = tk.widget("ttk::label", ".", {"-textvariable", text.name()});
  tk.call({"pack", label});
  tk.call({"pack", shown});
  tk.call({"update"});
  EXPECT_EQ(tk.call({"set", tk.call({shown, "cget", "-textvariable"})}), kHostile);

  tk.call({"wm", "title", ".", kHostile});
  EXPECT_EQ(tk.call({"wm", "title", "."}), kHostile);

  tk.call({"clipboard", "clear"});
  tk.call({"clipboard", "append", "--", kHostile});
  EXPECT_EQ(tk.call({"clipboard", "get"}), kHostile);
  // Nothing above ran the embedded command.
  EXPECT_EQ(tk.call({"info", "exists", "x"}), "0");
}

TEST(TkLayer, BackgroundErrorsGoToOurReporterNotADialog) {
  Interp tk = Interp::tk();
  std::vector<std::string> reports;
  tk.on_error([&](const std::string& text) { reports.push_back(text); });
  Callback bad = tk.command([] { throw std::runtime_error("button broke"); });
  std::string button = tk.widget("ttk::button", ".", {"-command", bad.command});
  tk.call({"after", 0, "error {from a timer}"});
  tk.call({"update"});
  tk.call({button, "invoke"});
  tk.call({"update"});
  EXPECT_EQ(reports, (std::vector<std::string>{std::string(kBackgroundError) + "from a timer",
                                               std::string(kHandlerFailed) + "button broke"}));
  // No error dialog came up: the only child of "." is our button.
  EXPECT_EQ(tk.call_list({"winfo", "children", "."}), (std::vector<std::string>{button}));
}

TEST(TkLayer, BindingThatStopsEndsTheEvent) {
  Interp tk = Interp::tk();
  std::string frame = tk.widget("ttk::frame", ".", {"-width", 50, "-height", 50});
  tk.call({"pack", frame});
  int ours = 0;
  Callback stop = tk.handler([&](const Args&) {
    ++ours;
    return Flow::stop;
  });
  tk.call({"bind", frame, "<<Poke>>", tk.binding(stop)});
  tk.call({"bind", "all", "<<Poke>>", "set ::reached_all 1"});
  tk.call({"update"});
  tk.call({"event", "generate", frame, "<<Poke>>"});
  EXPECT_EQ(ours, 1);
  EXPECT_EQ(tk.call({"info", "exists", "::reached_all"}), "0");
}

}  // namespace
}  // namespace corv::tk
