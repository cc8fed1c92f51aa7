// The identity of this build: the release it is and the target it was made
// for. Both are fixed when the build is configured and never empty.
#pragma once

namespace corv::updates::build {

extern const char VERSION[];
extern const char TARGET[];

}  // namespace corv::updates::build
