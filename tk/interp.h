// The owner of one Tcl interpreter, with or without Tk.
//
// Everything the program asks of Tcl/Tk goes through `call`, which hands Tcl
// one object per word (Tcl_EvalObjv): no script is ever assembled from data.
// Tcl reaches C++ through one object command, `::corv::call <id> ?arg ...?`,
// whose ids name handlers registered here. A handler that throws is caught at
// that boundary and reported through the interpreter's error reporter, the
// same place Tcl's own background errors go, and the event loop carries on.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/obj.h"

namespace corv::tk {

// What a handler tells Tk about the event it handled: `stop` ends the event's
// remaining bindings (Tcl's "break").
enum class Flow { proceed, stop };

using Args = std::vector<std::string>;
using Handler = std::function<Flow(const Args&)>;
using ErrorReporter = std::function<void(const std::string&)>;

// The word list a widget option such as -command takes to reach a handler.
struct Callback {
  std::uint64_t id = 0;
  Obj command;  // {::corv::call <id>}
};

class Interp {
 public:
  // A bare Tcl interpreter; needs no display.
  static Interp tcl();
  // Tcl with Tk loaded; raises TkError when no display can be opened.
  static Interp tk();

  Tcl_Interp* raw() const;
  bool has_tk() const;

  // Runs one command, one object per word; raises TkError with the
  // interpreter's result on failure, else returns the result.
  std::string call(std::initializer_list<Obj> words) const;
  std::string call(const std::vector<Obj>& words) const;
  Obj call_obj(const std::vector<Obj>& words) const;
  std::vector<std::string> call_list(const std::vector<Obj>& words) const;
  // As `call`, but a Tcl error yields nothing instead of raising.
  std::optional<std::string> try_call(const std::vector<Obj>& words) const;

  // Registers a handler; it lives until `forget` or the interpreter's end.
  Callback handler(Handler fn) const;
  // A handler for a -command option: no arguments, never stops the event.
  Callback command(std::function<void()> fn) const;
  void forget(std::uint64_t id) const;
  // A binding script that calls a handler with Tk's %-substitutions, e.g.
  // {"%W", "%D"}: only our own constants go into it.
  std::string binding(const Callback& cb, std::initializer_list<std::string_view> subs = {}) const;

  // Where caught handler exceptions and Tcl background errors are reported.
  // The default writes them to standard error.
  void on_error(ErrorReporter reporter) const;
  void report(const std::string& text) const;

  // A fresh path name for a child of `parent` (which may be ".").
  std::string child_path(std::string_view parent) const;
  // Creates a widget: `kind path words...`, returning the new path.
  std::string widget(std::string_view kind, std::string_view parent, std::initializer_list<Obj> options = {}) const;
  // A fresh global variable name.
  std::string variable_name() const;

  // Runs every pending event without waiting (Tk's "update").
  void process_events() const;

  struct Core;
  const std::shared_ptr<Core>& core() const { return core_; }

 private:
  explicit Interp(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

// Text of the report for an exception that escaped a handler.
inline constexpr std::string_view kHandlerFailed = "callback failed: ";
inline constexpr std::string_view kBackgroundError = "background error: ";

}  // namespace corv::tk
