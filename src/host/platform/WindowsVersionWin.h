#pragma once
// The Windows version from RtlGetVersion, in plain Win32 (no Qt) so that the Windows test project can
// run it under Wine. Unlike GetVersionEx it is not subject to the compatibility shims that report an
// older version to programs without a manifest.
#include <string>

namespace kavro::win {

// "major.minor.build", e.g. "10.0.19045"; "Unknown" when the call is unavailable or fails.
std::wstring rtlVersionText();

} // namespace kavro::win
