// The process's own user32 and gdi32 behind `Win32System`, the interface the
// adapter is written against. Windows only.
#pragma once

#include <memory>

#include "desktop/windows/win32.h"

namespace corv::desktop::windows::native {

// Loads user32 and gdi32 from the system folder and looks up every function
// of the binding table by name. A library or function that is missing does
// not resolve, so `Desktop` refuses to be built over it; the calls are meant
// to be made only through such a `Desktop`.
//
// Every bound call runs with last-error capture: the thread's last-error
// value is set from a saved per-thread code just before the call, and copied
// back into it as the call returns. `SetLastError` and `GetLastError` reach
// the saved code, so nothing that runs between a call and the adapter's
// reading of its error can change what the adapter reads.
std::shared_ptr<Win32System> load_system();

}  // namespace corv::desktop::windows::native
