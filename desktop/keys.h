// Key codes. Shortcuts and `pressed` use Windows virtual-key codes on every
// platform; `press_scans`, Enter and the pickup key use PC scan-code set 1.
#pragma once

namespace corv::desktop::keys {

// Windows virtual-key codes.
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkAlt = 18;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkF1 = 112;
inline constexpr int kVkF12 = 123;
inline constexpr int kVkZ = 90;  // reserved for the pickup key

// Set-1 make codes.
inline constexpr int kScanEscape = 1;
inline constexpr int kScanEnter = 28;
inline constexpr int kScanControl = 29;
inline constexpr int kScanA = 30;
inline constexpr int kScanZ = 44;

}  // namespace corv::desktop::keys
