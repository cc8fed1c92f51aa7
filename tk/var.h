// Tcl variables owned from C++: real global variables, so Tk widgets can show
// them (-textvariable, -variable) and Tcl code can write them. A write trace
// fires after every write, from C++ or from Tcl, also when the value does not
// change. Several traces on one variable run most recent first, as Tcl runs
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"

namespace corv::tk {

class Var {
 public:
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  Var(Var&& other) noexcept;
  Var& operator=(Var&& other) noexcept;
  ~Var();

  const std::string& name() const { return name_; }
  // Adds a write trace; the handler takes no arguments. A handler that throws
  // is reported through the interpreter and the write itself stands.
  std::uint64_t trace_write(std::function<void()> fn);
  void untrace(std::uint64_t id);
  // How many write traces this object has added and not removed.
  std::size_t write_traces() const { return traces_.size(); }

  struct Trace;

 protected:
  Var(Interp interp, const Obj& initial);
  Obj get_obj() const;
  void set_obj(const Obj& value);
  const Interp& interp() const { return interp_; }

 private:
  void release();
  Interp interp_;
  std::string name_;
  std::vector<std::unique_ptr<Trace>> traces_;
  std::uint64_t next_trace_ = 1;
};

class StringVar : public Var {
 public:
  StringVar(Interp interp, std::string_view initial = {});
  std::string get() const;
  void set(std::string_view value);
  // Writes only a value that differs from the one held, so that nothing
  // traced or shown is touched for nothing; whether it wrote.
  bool update(std::string_view value);
};

class BoolVar : public Var {
 public:
  BoolVar(Interp interp, bool initial = false);
  // Raises TkError when Tcl code stored a value that is not a boolean.
  bool get() const;
  void set(bool value);
};

}  // namespace corv::tk
