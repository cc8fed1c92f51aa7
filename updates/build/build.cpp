#include "updates/build/build.h"

#include "build_config.h"

namespace corv::updates::build {

const char VERSION[] = CORV_BUILD_VERSION;
const char TARGET[] = CORV_BUILD_TARGET;

}  // namespace corv::updates::build
