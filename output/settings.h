// The settings file conf.ini: where window pictures go and whether the
// picture button "S" is shown. It is looked for in the user's configuration
// folder (~/.config/vorna3/), then beside the program.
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
#include <vector>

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

// Whether the button "S" is shown (it is unless SCREENSHOT says otherwise).
inline bool ShowsScreenshotButton(const Settings& settings) {
  return settings.screenshotButton.value_or(true);
}

}  // namespace vorna3
