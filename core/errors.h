// The error kinds every module raises. The kind is part of each contract:
// callers catch exactly the kind an operation documents, never broader.
#pragma once

#include <stdexcept>
#include <string>

namespace corv {

// Root of the system's own errors; its text is what the user sees.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A condition the user can fix; the text is the final user-facing message.
class ValueError : public Error {
 public:
  using Error::Error;
};

// Platform, file and permission failures, and stops of guarded input.
class OsError : public Error {
 public:
  using Error::Error;
};

class PermissionError : public OsError {
 public:
  using OsError::OsError;
};

// A value of the wrong shape reached an operation (for example a stored
// record whose member has the wrong JSON type).
class TypeError : public Error {
 public:
  using Error::Error;
};

// A Tcl/Tk call failed; the text is the interpreter's result.
class TkError : public Error {
 public:
  using Error::Error;
};

}  // namespace corv
