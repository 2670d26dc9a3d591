// The text of conf.ini and limits.ini: lines of `key=value`, blank lines and
// `#` comments, read and edited in place with every other line kept.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorna3 {

// `s` without spaces, tabs and CRs at either end.
std::string_view TrimSpace(std::string_view s);

// A line's key and value around its first '=', each trimmed. Without '=',
// the whole line is the key (`hasEquals` false).
struct IniEntry {
  std::string_view key, value;
  bool hasEquals = false;
};
// nullopt for a blank or comment line.
std::optional<IniEntry> ReadIniLine(std::string_view line);

// Calls `fn(line, number)` for each line of `text` (without its LF), from 1.
template <class Fn>
void ForEachIniLine(std::string_view text, Fn&& fn) {
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    fn(text.substr(0, end), ++number);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// `text` with the lines whose entry `matches` taken out and `line` (unless
// empty) where the first of them was, or at the end; every other line and
// comment as it was, each ending in LF.
std::string WithIniLine(std::string_view text, const std::function<bool(const IniEntry&)>& matches,
                        std::string_view line);

}  // namespace vorna3
