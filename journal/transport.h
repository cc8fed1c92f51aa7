// How a diagnostics batch leaves the reporter. The transport raises
// corv::PermissionError when the service refuses the identity,
// corv::ValueError when the request or reply is invalid, and anything else
// for a passing failure; returning means the batch was delivered. `stop` is
// set when the reporter closes: a call under way then gives up soon after
// with a passing failure, so that no close and no exit waits on the
// network.
#pragma once

#include <functional>
#include <string>

#include "core/json.h"
#include "journal/one_shot_event.h"

namespace corv::journal {

using Transport = std::function<void(const std::string& action, const Json& body, const std::string& token,
                                     const OneShotEvent& stop)>;

}  // namespace corv::journal
