#pragma once
// The user names typed on the development QR confirm page. A name is printed on the server's console
// and becomes a nickname, so it must stay one printable line: valid UTF-8, 1 to 32 characters (code
// points, not bytes) after trimming spaces, and no control, line-breaking or direction-changing
// characters that could fake or reorder console output.
#include <optional>
#include <string>

namespace kserver {

inline constexpr std::size_t kMaxLoginNameCharacters = 32;

// The trimmed name when it is acceptable, nullopt otherwise.
std::optional<std::string> acceptableLoginName(const std::string& typed);

} // namespace kserver
