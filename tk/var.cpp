#include "tk/var.h"

#include <exception>
#include <utility>

#include "core/errors.h"

namespace corv::tk {

struct Var::Trace {
  std::uint64_t id;
  std::function<void()> fn;
  Interp interp;
};

namespace {

char* on_write(ClientData data, Tcl_Interp*, const char*, const char*, int) {
  auto* trace = static_cast<Var::Trace*>(data);
  try {
    trace->fn();
  } catch (const std::exception& e) {
    trace->interp.report(std::string(kHandlerFailed) + e.what());
  } catch (...) {
    trace->interp.report(std::string(kHandlerFailed) + "unknown exception");
  }
  return nullptr;
}

constexpr int kTraceFlags = TCL_TRACE_WRITES | TCL_GLOBAL_ONLY;

}  // namespace

Var::Var(Interp interp, const Obj& initial) : interp_(std::move(interp)), name_(interp_.variable_name()) {
  set_obj(initial);
}

Var::Var(Var&& other) noexcept
    : interp_(other.interp_),
      name_(std::exchange(other.name_, std::string())),
      traces_(std::move(other.traces_)),
      next_trace_(other.next_trace_) {}

Var& Var::operator=(Var&& other) noexcept {
  if (this != &other) {
    release();
    interp_ = other.interp_;
    name_ = std::exchange(other.name_, std::string());
    traces_ = std::move(other.traces_);
    next_trace_ = other.next_trace_;
  }
  return *this;
}

Var::~Var() { release(); }

void Var::release() {
  if (name_.empty()) return;  // moved from
  Tcl_Interp* raw = interp_.raw();
  for (const auto& trace : traces_) {
    Tcl_UntraceVar2(raw, name_.c_str(), nullptr, kTraceFlags, on_write, trace.get());
  }
  traces_.clear();
  Tcl_UnsetVar2(raw, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::uint64_t Var::trace_write(std::function<void()> fn) {
  auto trace = std::make_unique<Trace>(Trace{next_trace_++, std::move(fn), interp_});
  if (Tcl_TraceVar2(interp_.raw(), name_.c_str(), nullptr, kTraceFlags, on_write, trace.get()) != TCL_OK) {
    throw TkError(Tcl_GetStringResult(interp_.raw()));
  }
  traces_.push_back(std::move(trace));
  return traces_.back()->id;
}

void Var::untrace(std::uint64_t id) {
  for (auto it = traces_.begin(); it != traces_.end(); ++it) {
    if ((*it)->id == id) {
      Tcl_UntraceVar2(interp_.raw(), name_.c_str(), nullptr, kTraceFlags, on_write, it->get());
      traces_.erase(it);
      return;
    }
  }
}

Obj Var::get_obj() const {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_.raw(), name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TkError(Tcl_GetStringResult(interp_.raw()));
  return Obj(value);
}

void Var::set_obj(const Obj& value) {
  if (Tcl_SetVar2Ex(interp_.raw(), name_.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr) {
    throw TkError(Tcl_GetStringResult(interp_.raw()));
  }
}

StringVar::StringVar(Interp interp, std::string_view initial) : Var(std::move(interp), Obj(initial)) {}

std::string StringVar::get() const { return get_obj().str(); }
void StringVar::set(std::string_view value) { set_obj(Obj(value)); }

bool StringVar::update(std::string_view value) {
  // Each write makes the labels that show the variable measure and lay
  // themselves out again, which a poll loop would pay on every tick.
  if (get_obj().str() == value) return false;
  set(value);
  return true;
}

BoolVar::BoolVar(Interp interp, bool initial) : Var(std::move(interp), Obj(initial ? 1 : 0)) {}

bool BoolVar::get() const {
  Obj value = get_obj();
  int flag = 0;
  if (Tcl_GetBooleanFromObj(interp().raw(), value.get(), &flag) != TCL_OK) {
    throw TkError(Tcl_GetStringResult(interp().raw()));
  }
  return flag != 0;
}

void BoolVar::set(bool value) { set_obj(Obj(value ? 1 : 0)); }

}  // namespace corv::tk
