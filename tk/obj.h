// Owning references to Tcl values. Every word handed to Tcl travels as one of
// these, so text from users, files or other windows is never parsed as script.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corv::tk {

class Obj {
 public:
  Obj() : Obj(Tcl_NewObj()) {}
  // Takes a reference of its own; the caller keeps whatever it held.
  explicit Obj(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
  Obj(std::string_view text) : Obj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
  Obj(const std::string& text) : Obj(std::string_view(text)) {}
  Obj(const char* text) : Obj(std::string_view(text)) {}
  Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
  Obj(std::int64_t value) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {}
  Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

  Obj(const Obj& other) : Obj(other.obj_) {}
  Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  Obj& operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Obj() {
    if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
  }

  // A Tcl list whose elements are the given values, one element each.
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<Obj>& items);

  Tcl_Obj* get() const { return obj_; }
  std::string str() const;

 private:
  Tcl_Obj* obj_;
};

}  // namespace corv::tk
