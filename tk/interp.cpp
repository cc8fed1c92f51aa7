#include "tk/interp.h"

#include <tk.h>

#include <exception>
#include <iostream>
#include <mutex>
#include <unordered_map>

#include "core/errors.h"

namespace corv::tk {

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(items.size());
  for (const Obj& item : items) raw.push_back(item.get());
  return Obj(Tcl_NewListObj(static_cast<int>(raw.size()), raw.data()));
}

std::string Obj::str() const {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj_, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

struct Interp::Core {
  Tcl_Interp* interp = nullptr;
  bool tk = false;
  std::unordered_map<std::uint64_t, Handler> handlers;
  std::uint64_t next_handler = 1;
  std::uint64_t next_widget = 1;
  std::uint64_t next_variable = 1;
  ErrorReporter reporter;

  ~Core() {
    if (interp == nullptr) return;
    if (tk) {
      // Destroying "." first lets Tk release its windows while the
      // interpreter still works.
      Tcl_Obj* words[] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
      for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
      Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
      for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    }
    Tcl_DeleteInterp(interp);
  }

  void report(const std::string& text) const {
    if (reporter) {
      try {
        reporter(text);
        return;
      } catch (...) {
        // A reporter that fails must not take the event loop down with it.
      }
    }
    std::cerr << "Corvelle: " << text << '\n';
  }
};

namespace {

std::string result_text(Tcl_Interp* interp) { return Tcl_GetStringResult(interp); }

// ::corv::call <id> ?arg ...?  -- dispatches to a registered handler.
int dispatch(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* core = static_cast<Interp::Core*>(data);
  if (objc < 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "id ?arg ...?");
    return TCL_ERROR;
  }
  Tcl_WideInt id = 0;
  if (Tcl_GetWideIntFromObj(interp, objv[1], &id) != TCL_OK) return TCL_ERROR;
  auto found = core->handlers.find(static_cast<std::uint64_t>(id));
  if (found == core->handlers.end()) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("no callback with id %s", Tcl_GetString(objv[1])));
    return TCL_ERROR;
  }
  Args args;
  args.reserve(static_cast<std::size_t>(objc - 2));
  for (int i = 2; i < objc; ++i) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
    args.emplace_back(bytes, static_cast<std::size_t>(length));
  }
  // A copy: the handler may forget itself or register others while it runs.
  Handler fn = found->second;
  Tcl_ResetResult(interp);
  try {
    return fn(args) == Flow::stop ? TCL_BREAK : TCL_OK;
  } catch (const std::exception& e) {
    core->report(std::string(kHandlerFailed) + e.what());
  } catch (...) {
    core->report(std::string(kHandlerFailed) + "unknown exception");
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Installed with "interp bgerror", in place of Tk's dialog.
int background_error(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* core = static_cast<Interp::Core*>(data);
  std::string message = objc >= 2 ? Tcl_GetString(objv[1]) : std::string();
  core->report(std::string(kBackgroundError) + message);
  Tcl_ResetResult(interp);
  return TCL_OK;
}

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

std::shared_ptr<Interp::Core> make_core(bool with_tk) {
  init_once();
  auto core = std::make_shared<Interp::Core>();
  core->interp = Tcl_CreateInterp();
  if (Tcl_Init(core->interp) != TCL_OK) throw TkError(result_text(core->interp));
  if (with_tk) {
    if (Tk_Init(core->interp) != TCL_OK) throw TkError(result_text(core->interp));
    core->tk = true;
  }
  if (Tcl_CreateNamespace(core->interp, "::corv", nullptr, nullptr) == nullptr) {
    throw TkError(result_text(core->interp));
  }
  Tcl_CreateObjCommand(core->interp, "::corv::call", dispatch, core.get(), nullptr);
  Tcl_CreateObjCommand(core->interp, "::corv::bgerror", background_error, core.get(), nullptr);
  return core;
}

}  // namespace

Interp Interp::tcl() {
  Interp it(make_core(false));
  it.call({"interp", "bgerror", "", "::corv::bgerror"});
  return it;
}

Interp Interp::tk() {
  Interp it(make_core(true));
  it.call({"interp", "bgerror", "", "::corv::bgerror"});
  return it;
}

Tcl_Interp* Interp::raw() const { return core_->interp; }
bool Interp::has_tk() const { return core_->tk; }

Obj Interp::call_obj(const std::vector<Obj>& words) const {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(words.size());
  for (const Obj& w : words) raw.push_back(w.get());
  // The words are held by `words` for the whole evaluation.
  if (Tcl_EvalObjv(core_->interp, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TkError(result_text(core_->interp));
  }
  return Obj(Tcl_GetObjResult(core_->interp));
}

std::string Interp::call(const std::vector<Obj>& words) const { return call_obj(words).str(); }

std::string Interp::call(std::initializer_list<Obj> words) const { return call(std::vector<Obj>(words)); }

std::vector<std::string> Interp::call_list(const std::vector<Obj>& words) const {
  Obj result = call_obj(words);
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(core_->interp, result.get(), &count, &items) != TCL_OK) {
    throw TkError(result_text(core_->interp));
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(Obj(items[i]).str());
  return out;
}

std::optional<std::string> Interp::try_call(const std::vector<Obj>& words) const {
  try {
    return call(words);
  } catch (const TkError&) {
    Tcl_ResetResult(core_->interp);
    return std::nullopt;
  }
}

Callback Interp::handler(Handler fn) const {
  std::uint64_t id = core_->next_handler++;
  core_->handlers.emplace(id, std::move(fn));
  return Callback{id, Obj::list({"::corv::call", static_cast<std::int64_t>(id)})};
}

Callback Interp::command(std::function<void()> fn) const {
  return handler([fn = std::move(fn)](const Args&) {
    fn();
    return Flow::proceed;
  });
}

void Interp::forget(std::uint64_t id) const { core_->handlers.erase(id); }

std::string Interp::binding(const Callback& cb, std::initializer_list<std::string_view> subs) const {
  std::string script = cb.command.str();
  for (std::string_view sub : subs) {
    script += ' ';
    script += sub;
  }
  return script;
}

void Interp::on_error(ErrorReporter reporter) const { core_->reporter = std::move(reporter); }
void Interp::report(const std::string& text) const { core_->report(text); }

std::string Interp::child_path(std::string_view parent) const {
  std::string path(parent == "." ? "" : parent);
  path += ".c" + std::to_string(core_->next_widget++);
  return path;
}

std::string Interp::widget(std::string_view kind, std::string_view parent, std::initializer_list<Obj> options) const {
  std::string path = child_path(parent);
  std::vector<Obj> words{Obj(kind), Obj(path)};
  words.insert(words.end(), options.begin(), options.end());
  call(words);
  return path;
}

std::string Interp::variable_name() const { return "::corv::var" + std::to_string(core_->next_variable++); }

void Interp::process_events() const {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

}  // namespace corv::tk
