// How a diagnostics batch leaves the reporter. The transport raises
// corv::PermissionError when the service refuses the identity,
// corv::ValueError when the request or reply is invalid, and anything else
// for a passing failure; returning means the batch was delivered.
#pragma once

#include <functional>
#include <string>

#include "core/json.h"

namespace corv::journal {

using Transport = std::function<void(const std::string& action, const Json& body,
                                     const std::string& token)>;

}  // namespace corv::journal
