/*
 * Reads the key=value settings text line by line into a Settings value. LoadSettings reads the
 * whole file and hands it to ParseSettings; CaptureDirOf and ImageDirOf then supply a default for
 * any directory the text left unset.
 */
#include "output/settings.h"

#include <QFile>
#include <QStandardPaths>
#include <charconv>

namespace vorna3 {

namespace {

std::string_view Trim(std::string_view s) {
  // Only space, tab and CR count as blanks, so the CR of a CR LF line end is trimmed away after
  // the split at LF.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // This is ASCII only: subtracting 32 maps 'a'..'z' onto 'A'..'Z', and every other byte is
    // compared as it is.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

Settings ParseSettings(std::string_view text) {
  Settings out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a further LF, the rest of the text is the last line and the text empties, which ends
    // the loop: "a=1\nb" gives "a=1", then "b".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    // Each known key overwrites its field, so a key given twice keeps the later value; unknown
    // keys match no branch and are dropped.
    if (EqualsNoCase(key, "IMAGE_PATH"))
      out.imageDir = std::string(value);
    else if (EqualsNoCase(key, "SCREENSHOT"))
      out.screenshotButton = EqualsNoCase(value, "YES");
    else if (EqualsNoCase(key, "CAPTURE_PATH"))
      out.captureDir = std::string(value);
    else if (EqualsNoCase(key, "PASS_GAP_MINUTES")) {
      int minutes = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), minutes);
      // The whole value must be a number from 1 to 1440: "15" is taken, but "15m", "0" and "+15"
      // are not. A rejected value leaves any earlier one in place.
      if (r.ec == std::errc() && r.ptr == value.data() + value.size() && minutes >= 1 &&
          minutes <= 1440)
        out.passGapMinutes = minutes;
    }
  }
  return out;
}

Settings LoadSettings(const std::string& programDir) {
  const std::string path = programDir + "/" + std::string(kSettingsFileName);
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseSettings(file.readAll());
}

std::string CaptureDirOf(const Settings& settings) {
  if (settings.captureDir) return *settings.captureDir;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QFile::encodeName(data + QStringLiteral("/captures")).toStdString();
}

std::string ImageDirOf(const Settings& settings, const std::string& programDir) {
  return settings.imageDir.value_or(programDir + "/");
}

}  // namespace vorna3
