// The settings file conf.ini beside the program: where window pictures go,
// whether the picture button "S" is shown, and where live passes are
// recorded.
//
//   # comment
//   IMAGE_PATH = /home/me/shots/     the picture directory, a plain prefix
//   screenshot=yes                   "YES" in any case shows the button
//   CAPTURE_PATH = /home/me/passes   the folder of live pass captures
//   PASS_GAP_MINUTES = 15            minutes without frames that end a pass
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

namespace vorna3 {

inline constexpr std::string_view kSettingsFileName = "conf.ini";

struct Settings {
  std::optional<std::string> imageDir;    // IMAGE_PATH, as written
  std::optional<bool> screenshotButton;   // SCREENSHOT: true for "YES"
  std::optional<std::string> captureDir;  // CAPTURE_PATH, as written
  std::optional<int> passGapMinutes;      // PASS_GAP_MINUTES
};

inline constexpr int kDefaultPassGapMinutes = 15;

Settings ParseSettings(std::string_view text);
inline Settings ParseSettings(const QByteArray& text) {
  return ParseSettings(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// Reads conf.ini in `programDir`; a file that cannot be read gives no
// settings.
Settings LoadSettings(const std::string& programDir);

// ImageDir: the IMAGE_PATH value, or the program's directory followed by "/".
std::string ImageDirOf(const Settings& settings, const std::string& programDir);

// The folder of live pass captures: CAPTURE_PATH, or "captures" in the
// user's data folder.
std::string CaptureDirOf(const Settings& settings);

// Whether the button "S" is shown (it is unless SCREENSHOT says otherwise).
inline bool ShowsScreenshotButton(const Settings& settings) {
  return settings.screenshotButton.value_or(true);
}

}  // namespace vorna3
