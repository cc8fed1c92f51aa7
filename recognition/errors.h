// The one error kind of its own that recognition raises.
#pragma once

#include "core/errors.h"

namespace corv::recognition {

// A detector found no single match on the frame: none, or more than one.
// A kind of value error whose text is the detector's user message, so
// callers that only report it treat it like any other value error, and
// callers that wait for a dialog to come or go tell it apart by its kind.
class NoUniqueMatchError : public ValueError {
 public:
  using ValueError::ValueError;
};

}  // namespace corv::recognition
