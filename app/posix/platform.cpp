#include "app/platform.h"

namespace corv::app::platform {

void begin(ProgramStart& start, int argc, char** argv) { start.startup.arguments.assign(argv + 1, argv + argc); }

}  // namespace corv::app::platform
