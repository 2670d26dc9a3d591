// The settings file conf.ini, for every layer that has a setting: where
// window pictures go, whether the picture button "S" is shown, where live
// passes are recorded and when a pass ends, and where the mission archive is
// kept and whether the window uses it. It is looked for
// in the user's configuration folder (~/.config/vorna3/), then beside the
// program.
//
//   # comment
//   IMAGE_PATH = /home/me/shots/     the picture directory, a plain prefix
//   screenshot=yes                   "YES" in any case shows the button
//   CAPTURE_PATH = /home/me/passes   the folder of live pass captures
//   PASS_GAP_MINUTES = 15            minutes without frames that end a pass
//   ARCHIVE_PATH = /home/me/archive.sqlite   the mission archive
//   ARCHIVE = NO                     the window keeps no archive ("YES" or
//                                    anything else: it does)
//   STATION = N0CALL                 the station's callsign
//   LOCATION = 49.73145,8.95564      where it is: latitude, longitude (degrees)
//   NORAD_ID = 99999                 the satellite's catalogue number
//   FORWARD_URLS = https://a/ https://b/   collectors frames are forwarded to
//   ARCHIVE_URL = postgresql://me@host/vorna3   the team archive (no password:
//                                    PostgreSQL's own password file has it)
//
// Keys and "YES" are compared without regard to case; path values keep
// their case, because file names are case-sensitive here. A key given twice
// takes the later value; lines without "=", unknown keys and a gap that is
// not a whole number of minutes from 1 to 1440 are ignored.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna3 {

inline constexpr std::string_view kSettingsFileName = "conf.ini";

struct Settings {
  std::optional<std::string> imageDir;    // IMAGE_PATH, as written
  std::optional<bool> screenshotButton;   // SCREENSHOT: true for "YES"
  std::optional<std::string> captureDir;  // CAPTURE_PATH, as written
  std::optional<int> passGapMinutes;      // PASS_GAP_MINUTES
  // The mission archive.
  std::optional<std::string> archivePath;  // ARCHIVE_PATH, as written
  std::optional<bool> archive;             // ARCHIVE: false for "NO"
  // The station, for sharing what it receives.
  std::optional<std::string> station;         // STATION: the station's callsign
  std::optional<double> latitude, longitude;  // LOCATION = LAT,LON in degrees
  std::optional<int> noradId;                 // NORAD_ID: the satellite's catalogue number
  std::vector<std::string> forwardUrls;       // FORWARD_URLS: collectors, space separated
  std::optional<std::string> archiveUrl;      // ARCHIVE_URL: the team archive
};

// A pass gap in minutes: 15 unless set, from 1 minute to a day.
inline constexpr int kDefaultPassGapMinutes = 15;
inline constexpr int kMinPassGapMinutes = 1;
inline constexpr int kMaxPassGapMinutes = 1440;

Settings ParseSettings(std::string_view text);

// "LAT,LON" in degrees (LOCATION, --location): false unless both are numbers
// within ±90 and ±180.
bool ParseLocation(std::string_view text, double& latitude, double& longitude);
inline Settings ParseSettings(const QByteArray& text) {
  return ParseSettings(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// The text of conf.ini with `key` set to `value` (or its line removed for
// an empty value): the key's first line takes the new value, later lines
// of the same key go, and every other line and comment stays as it was.
std::string WithSetting(std::string_view text, std::string_view key, std::string_view value);

// Reads conf.ini in `dir`; a file that cannot be read gives no settings.
Settings LoadSettings(const std::string& dir);

// The user's folder for conf.ini: "vorna3" in the configuration folder
// ($XDG_CONFIG_HOME, or ~/.config).
std::string UserConfigDir();

// The folders searched for conf.ini, in order: the user's, then the
// program's. An installed program's folder is not the user's to write.
std::vector<std::string> SettingsDirs(const std::string& programDir);

// Reads the first conf.ini in `dirs` that can be read; none gives no
// settings.
Settings FindSettings(const std::vector<std::string>& dirs);

// The user's Pictures folder, where pictures go without IMAGE_PATH;
// `fallback` when the system names none.
std::string DefaultPictureDir(const std::string& fallback);

// ImageDir: the IMAGE_PATH value, or `defaultDir` followed by "/".
std::string ImageDirOf(const Settings& settings, const std::string& defaultDir);

// The folder of live pass captures: CAPTURE_PATH, or "captures" in the
// user's data folder.
std::string CaptureDirOf(const Settings& settings);

// The pass gap: PASS_GAP_MINUTES, or 15 minutes.
inline int PassGapMinutesOf(const Settings& settings) {
  return settings.passGapMinutes.value_or(kDefaultPassGapMinutes);
}

// The mission archive: ARCHIVE_PATH, or "archive.sqlite" in the user's data
// folder ($XDG_DATA_HOME/vorna3, or ~/.local/share/vorna3).
std::string ArchivePathOf(const Settings& settings);

// Whether the window keeps live passes in the archive (it does unless
// ARCHIVE=NO).
inline bool ArchiveEnabled(const Settings& settings) {
  return settings.archive.value_or(true);
}

// Whether the button "S" is shown (it is unless SCREENSHOT says otherwise).
inline bool ShowsScreenshotButton(const Settings& settings) {
  return settings.screenshotButton.value_or(true);
}

}  // namespace vorna3
