#include "tk/interp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace corv::tk {
namespace {

constexpr const char* kHostile = "Maple [exec echo x] {";

struct Reports {
  std::vector<std::string> seen;
  ErrorReporter reporter() {
    return [this](const std::string& text) { seen.push_back(text); };
  }
};

TEST(Interp, FailedCallRaisesTkErrorWithTheInterpretersResult) {
  Interp tcl = Interp::tcl();
  EXPECT_EQ(tcl.call({"string", "length", "abc"}), "3");
  try {
    tcl.call({"error", "the message"});
    FAIL() << "no error";
  } catch (const TkError& e) {
    EXPECT_STREQ(e.what(), "the message");
  }
  EXPECT_EQ(tcl.try_call({"no_such_command"}), std::nullopt);
}

TEST(Interp, EveryWordReachesTclLiterally) {
  Interp tcl = Interp::tcl();
  // A stand-in for a widget command that keeps the words it was given.
  tcl.call({"proc", "record", "args", "set ::got $args"});
  tcl.call({"record", ".w", "-text", kHostile, "$x", "a b", ""});
  EXPECT_EQ(tcl.call_list({"set", "::got"}), (std::vector<std::string>{".w", "-text", kHostile, "$x", "a b", ""}));
  EXPECT_EQ(tcl.call({"info", "exists", "x"}), "0");
}

TEST(Interp, HandlersReceiveTheirArgumentsAndCanStopTheEvent) {
  Interp tcl = Interp::tcl();
  std::vector<std::string> got;
  Callback cb = tcl.handler([&](const Args& args) {
    got = args;
    return args.empty() ? Flow::proceed : Flow::stop;
  });
  std::vector<Obj> words{"::corv::call", static_cast<std::int64_t>(cb.id), kHostile, "2"};
  tcl.call({"set", "::cmd", Obj::list(words)});
  EXPECT_EQ(tcl.call({"catch", "{*}$::cmd"}), "3");  // TCL_BREAK
  EXPECT_EQ(got, (std::vector<std::string>{kHostile, "2"}));
  EXPECT_EQ(tcl.call({"catch", cb.command.str()}), "0");
  EXPECT_TRUE(got.empty());

  tcl.forget(cb.id);
  EXPECT_THROW(tcl.call({"::corv::call", static_cast<std::int64_t>(cb.id)}), TkError);
  EXPECT_THROW(tcl.call({"::corv::call", "nope"}), TkError);
  EXPECT_THROW(tcl.call({"::corv::call"}), TkError);
}

TEST(Interp, BindingScriptCarriesOnlyTheIdAndSubstitutions) {
  Interp tcl = Interp::tcl();
  Callback cb = tcl.command([] {});
  EXPECT_EQ(tcl.binding(cb, {"%W", "%D"}), "::corv::call " + std::to_string(cb.id) + " %W %D");
}

TEST(Interp, ThrowingHandlerIsReportedAndTheLoopGoesOn) {
  Interp tcl = Interp::tcl();
  Reports reports;
  tcl.on_error(reports.reporter());
  int later = 0;
  Callback bad = tcl.command([] { throw std::runtime_error("handler broke"); });
  Callback good = tcl.command([&] { ++later; });
  // Called directly, the failure does not surface as a Tcl error either.
  EXPECT_EQ(tcl.call({"catch", bad.command.str()}), "0");
  tcl.call({"after", 0, bad.command.str()});
  tcl.call({"after", 0, good.command.str()});
  tcl.call({"after", 0, "error {plain tcl failure}"});
  tcl.call({"after", 0, good.command.str()});
  tcl.call({"update"});
  ASSERT_EQ(reports.seen.size(), 3u);
  EXPECT_EQ(reports.seen[0], std::string(kHandlerFailed) + "handler broke");
  EXPECT_EQ(reports.seen[1], std::string(kHandlerFailed) + "handler broke");
  EXPECT_EQ(reports.seen[2], std::string(kBackgroundError) + "plain tcl failure");
  EXPECT_EQ(later, 2);
}

TEST(Interp, ChildPathsAreFreshAndRootRelative) {
  Interp tcl = Interp::tcl();
  std::string a = tcl.child_path(".");
  std::string b = tcl.child_path(a);
  EXPECT_EQ(a.rfind(".c", 0), 0u);
  EXPECT_EQ(b.rfind(a + ".c", 0), 0u);
  EXPECT_NE(tcl.child_path("."), a);
}

}  // namespace
}  // namespace corv::tk
