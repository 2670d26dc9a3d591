/*
 * Reads and rewrites ini text line by line: ReadIniLine splits one line into trimmed key and value
 * views that point into that line, and WithIniLine rebuilds a whole text through ForEachIniLine,
 * replacing matching entries while copying all other lines.
 */
#include "settings/ini_text.h"

namespace vorna3 {

std::string_view TrimSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<IniEntry> ReadIniLine(std::string_view line) {
  line = TrimSpace(line);
  // A '#' counts as a comment only at the start after trimming; one after a value stays part of
  // it.
  if (line.empty() || line.front() == '#') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return IniEntry{line, {}, false};
  return IniEntry{TrimSpace(line.substr(0, eq)), TrimSpace(line.substr(eq + 1)), true};
}

std::string WithIniLine(std::string_view text, const std::function<bool(const IniEntry&)>& matches,
                        std::string_view line) {
  std::string out;
  bool written = false;
  ForEachIniLine(text, [&](std::string_view l, int) {
    const std::optional<IniEntry> e = ReadIniLine(l);
    if (e && matches(*e)) {
      // Only the first match gets the new line; later matches are dropped, and an empty `line`
      // drops every match.
      if (!written && !line.empty()) (out += line) += '\n';
      written = true;
      return;
    }
    (out += l) += '\n';
  });
  // No line matched, so the new line goes at the end of the text.
  if (!written && !line.empty()) (out += line) += '\n';
  return out;
}

}  // namespace vorna3
