#include "tk/var.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace corv::tk {
namespace {

constexpr const char* kHostile = "Maple [exec echo x] {";

TEST(Var, WriteTraceFiresOnEveryWriteFromCppAndTcl) {
  Interp tcl = Interp::tcl();
  StringVar text(tcl, "start");
  std::vector<std::string> seen;
  text.trace_write([&] { seen.push_back(text.get()); });
  EXPECT_TRUE(seen.empty()) << "creating the trace is no write";

  text.set("a");
  text.set("a");  // same value: still a write
  tcl.call({"set", text.name(), "b"});
  tcl.call({"set", text.name(), "b"});
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST(Var, UpdateWritesOnlyAChangedValue) {
  Interp tcl = Interp::tcl();
  StringVar text(tcl, "start");
  int writes = 0;
  text.trace_write([&] { ++writes; });
  EXPECT_FALSE(text.update("start"));
  EXPECT_TRUE(text.update(kHostile));
  EXPECT_FALSE(text.update(kHostile));
  EXPECT_EQ(text.get(), kHostile);
  EXPECT_EQ(writes, 1);
}

TEST(Var, TracesRunMostRecentFirstAndCanBeRemoved) {
  Interp tcl = Interp::tcl();
  BoolVar flag(tcl, false);
  std::string order;
  std::uint64_t first = flag.trace_write([&] { order += "1"; });
  flag.trace_write([&] { order += "2"; });
  flag.set(true);
  EXPECT_EQ(order, "21");
  flag.untrace(first);
  flag.untrace(999);  // unknown: nothing happens
  flag.set(false);
  EXPECT_EQ(order, "212");
}

TEST(Var, HostileTextRoundTripsLiterally) {
  Interp tcl = Interp::tcl();
  StringVar text(tcl, kHostile);
  EXPECT_EQ(text.get(), kHostile);
  EXPECT_EQ(tcl.call({"set", text.name()}), kHostile);
  tcl.call({"set", text.name(), std::string(kHostile) + "}"});
  EXPECT_EQ(text.get(), std::string(kHostile) + "}");
  EXPECT_EQ(tcl.call({"info", "exists", "x"}), "0");
}

TEST(Var, BoolVarReadsTclBooleansAndRejectsOtherText) {
  Interp tcl = Interp::tcl();
  BoolVar flag(tcl, true);
  EXPECT_TRUE(flag.get());
  EXPECT_EQ(tcl.call({"set", flag.name()}), "1");
  for (const char* word : {"no", "off", "0", "false"}) {
    tcl.call({"set", flag.name(), word});
    EXPECT_FALSE(flag.get()) << word;
  }
  tcl.call({"set", flag.name(), "yes"});
  EXPECT_TRUE(flag.get());
  tcl.call({"set", flag.name(), kHostile});
  EXPECT_THROW(flag.get(), TkError);
}

TEST(Var, ThrowingTraceIsReportedAndTheWriteStands) {
  Interp tcl = Interp::tcl();
  std::vector<std::string> reports;
  tcl.on_error([&](const std::string& text) { reports.push_back(text); });
  StringVar text(tcl);
  text.trace_write([] { throw std::runtime_error("trace broke"); });
  text.set("kept");
  EXPECT_EQ(text.get(), "kept");
  EXPECT_EQ(tcl.call({"catch", "set " + text.name() + " fromtcl"}), "0");
  EXPECT_EQ(text.get(), "fromtcl");
  EXPECT_EQ(reports, (std::vector<std::string>(2, std::string(kHandlerFailed) + "trace broke")));
}

TEST(Var, MovedVariableKeepsItsTracesAndDestructionRemovesIt) {
  Interp tcl = Interp::tcl();
  int writes = 0;
  std::string name;
  {
    StringVar first(tcl, "x");
    first.trace_write([&] { ++writes; });
    StringVar second(std::move(first));
    name = second.name();
    second.set("y");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(tcl.call({"info", "exists", name}), "1");
  }
  EXPECT_EQ(tcl.call({"info", "exists", name}), "0");
  tcl.call({"set", name, "later"});
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace corv::tk
