/*
 * Reads conf.ini into Settings and edits its text. ParseSettings runs every key=value line through
 * the kKeys table, whose entries parse and store one setting each, so later lines overwrite
 * earlier ones. The file is looked for in a list of folders and the first readable one wins; the
 * *Of functions then fill unset values with defaults from the system's standard folders.
 */
#include "settings/settings.h"

#include <QFile>
#include <QStandardPaths>
#include <charconv>
#include <string>

#include "settings/ini_text.h"

namespace vorna3 {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; other bytes must match exactly.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

namespace {

std::optional<int> WholeNumber(std::string_view value, int least, int most) {
  int n = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
  // The whole value must be a number: trailing text such as "15m" or a leading '+' fails, as does
  // anything outside least..most.
  if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < least || n > most)
    return std::nullopt;
  return n;
}

}  // namespace

bool ParseLocation(std::string_view text, double& lat, double& lon) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view a = TrimSpace(text.substr(0, comma)),
                         b = TrimSpace(text.substr(comma + 1));
  const auto ra = std::from_chars(a.data(), a.data() + a.size(), lat);
  const auto rb = std::from_chars(b.data(), b.data() + b.size(), lon);
  // Both halves must parse in full and lie in range; "nan" parses as a double but fails every
  // comparison, so it is rejected.
  return ra.ec == std::errc() && ra.ptr == a.data() + a.size() && rb.ec == std::errc() &&
         rb.ptr == b.data() + b.size() && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

namespace {

// Every key: its name and what its value sets. A value that does not parse
// leaves the setting unset.
struct Key {
  std::string_view name;
  void (*take)(Settings& s, std::string_view value);
};

constexpr Key kKeys[] = {
    {"IMAGE_PATH", [](Settings& s, std::string_view v) { s.imageDir = std::string(v); }},
    {"SCREENSHOT",
     [](Settings& s, std::string_view v) { s.screenshotButton = EqualsNoCase(v, "YES"); }},
    {"CAPTURE_PATH", [](Settings& s, std::string_view v) { s.captureDir = std::string(v); }},
    {"PASS_GAP_MINUTES",
     [](Settings& s, std::string_view v) {
       if (auto m = WholeNumber(v, kMinPassGapMinutes, kMaxPassGapMinutes)) s.passGapMinutes = m;
     }},
    {"ARCHIVE_PATH", [](Settings& s, std::string_view v) { s.archivePath = std::string(v); }},
    {"ARCHIVE", [](Settings& s, std::string_view v) { s.archive = !EqualsNoCase(v, "NO"); }},
    {"STATION",
     [](Settings& s, std::string_view v) {
       // An empty value keeps the earlier STATION rather than clearing it.
       if (!v.empty()) s.station = std::string(v);
     }},
    {"LOCATION",
     [](Settings& s, std::string_view v) {
       double lat = 0, lon = 0;
       if (ParseLocation(v, lat, lon)) {
         s.latitude = lat;
         s.longitude = lon;
       }
     }},
    {"NORAD_ID",
     [](Settings& s, std::string_view v) {
       if (auto id = WholeNumber(v, 1, 999999999)) s.noradId = id;
     }},
    {"FORWARD_URLS",
     [](Settings& s, std::string_view v) {
       // Cleared first so a later FORWARD_URLS line replaces the list instead of adding to it.
       s.forwardUrls.clear();
       while (!v.empty()) {
         const size_t end = v.find_first_of(" \t,\r\n");
         // Runs of separators give zero-length pieces, which are skipped: "a, b" yields "a" and
         // "b".
         if (end != 0) s.forwardUrls.emplace_back(v.substr(0, end));
         v.remove_prefix(end == std::string_view::npos ? v.size() : end + 1);
       }
     }},
    {"ARCHIVE_URL",
     [](Settings& s, std::string_view v) {
       if (!v.empty()) s.archiveUrl = std::string(v);
     }},
};

}  // namespace

Settings ParseSettings(std::string_view text) {
  Settings out;
  ForEachIniLine(text, [&](std::string_view line, int) {
    const std::optional<IniEntry> e = ReadIniLine(line);
    if (!e || !e->hasEquals) return;
    for (const Key& k : kKeys)
      if (EqualsNoCase(e->key, k.name)) k.take(out, e->value);
  });
  return out;
}

std::string WithSetting(std::string_view text, std::string_view key, std::string_view value) {
  const std::string line =
      value.empty() ? std::string() : std::string(key) + "=" + std::string(value);
  return WithIniLine(
      text, [&](const IniEntry& e) { return e.hasEquals && EqualsNoCase(e.key, key); }, line);
}

namespace {

std::optional<Settings> ReadSettingsFile(const std::string& dir) {
  const std::string path = dir + "/" + std::string(kSettingsFileName);
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  // Only a file that cannot be opened gives nullopt; an opened file that sets nothing still counts
  // as found.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ParseSettings(file.readAll());
}

std::string LocalPath(const QString& path) {
  // Converts with Qt's local file-name encoding so the std::string opens the same file on this
  // system.
  return QFile::encodeName(path).toStdString();
}

}  // namespace

Settings LoadSettings(const std::string& dir) {
  return ReadSettingsFile(dir).value_or(Settings{});
}

std::string UserConfigDir() {
  return LocalPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/vorna3"));
}

std::vector<std::string> SettingsDirs(const std::string& programDir) {
  return {UserConfigDir(), programDir};
}

std::string FindSettingsText(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    QFile file(
        QFile::decodeName(QByteArray::fromStdString(dir + "/" + std::string(kSettingsFileName))));
    // Returns the raw text of the first readable file, for editing with WithSetting; empty when
    // none opens.
    if (file.open(QIODevice::ReadOnly)) return file.readAll().toStdString();
  }
  return {};
}

Settings FindSettings(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs)
    if (std::optional<Settings> found = ReadSettingsFile(dir)) return *found;
  return {};
}

std::string CaptureDirOf(const Settings& settings) {
  if (settings.captureDir) return *settings.captureDir;
  return LocalPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/vorna3/captures"));
}

std::string ArchivePathOf(const Settings& settings) {
  if (settings.archivePath) return *settings.archivePath;
  return LocalPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/vorna3/archive.sqlite"));
}

std::string DefaultPictureDir(const std::string& fallback) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return pictures.isEmpty() ? fallback : LocalPath(pictures);
}

std::string ImageDirOf(const Settings& settings, const std::string& defaultDir) {
  // An IMAGE_PATH value is used exactly as written, with no slash added; only the default gets
  // one.
  return settings.imageDir.value_or(defaultDir + "/");
}

}  // namespace vorna3
