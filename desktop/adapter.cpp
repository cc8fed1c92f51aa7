#include "desktop/adapter.h"

#include "core/errors.h"

namespace corv::desktop {

std::pair<bool, bool> DesktopAdapter::request_permissions() {
  throw TypeError("This desktop adapter has no permissions to request.");
}

}  // namespace corv::desktop
