// The settings file conf.ini beside the program: where window pictures go
// and whether the picture button "S" is shown.
//
//   # comment
//   IMAGE_PATH = /home/me/shots/     the picture directory, a plain prefix
//   screenshot=yes                   "YES" in any case shows the button
//
// Keys and "YES" are compared without regard to case; the IMAGE_PATH value
// keeps its case, because file names are case-sensitive here. A key given
// twice takes the later value; lines without "=" and unknown keys are
// ignored.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

namespace vorna3 {

inline constexpr std::string_view kSettingsFileName = "conf.ini";

struct Settings {
  std::optional<std::string> imageDir;   // IMAGE_PATH, as written
  std::optional<bool> screenshotButton;  // SCREENSHOT: true for "YES"
};

Settings ParseSettings(std::string_view text);
inline Settings ParseSettings(const QByteArray& text) {
  return ParseSettings(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// Reads conf.ini in `programDir`; a file that cannot be read gives no
// settings.
Settings LoadSettings(const std::string& programDir);

// ImageDir: the IMAGE_PATH value, or the program's directory followed by "/".
std::string ImageDirOf(const Settings& settings, const std::string& programDir);

// Whether the button "S" is shown (it is unless SCREENSHOT says otherwise).
inline bool ShowsScreenshotButton(const Settings& settings) {
  return settings.screenshotButton.value_or(true);
}

}  // namespace vorna3
