// The running build's identity as the rest of the program reads it. Every
// reader takes it from here, never from the build module itself.
#pragma once

#include "updates/build/build.h"

namespace corv::updates {

// The release of this build, "x.y.z".
inline constexpr const char* VERSION = build::VERSION;
// The build target, one of "windows-x64", "macos-arm64", "macos-x64".
inline constexpr const char* NATIVE_TARGET = build::TARGET;

}  // namespace corv::updates
