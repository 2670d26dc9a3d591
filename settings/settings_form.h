// The station's settings as the settings dialog edits them: every field as
// the text the user typed, checked before anything is written, and written
// into conf.ini's text keeping every line and comment the dialog does not
// know.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace vorna3 {

struct SettingsForm {
  std::string station;           // STATION
  std::string location;          // LOCATION: "LAT,LON"
  std::string noradId;           // NORAD_ID
  std::string forwardUrls;       // FORWARD_URLS: one or more, separated by spaces or lines
  std::string archiveUrl;        // ARCHIVE_URL
  std::string captureDir;        // CAPTURE_PATH
  std::string passGap;           // PASS_GAP_MINUTES
  bool archive = true;           // ARCHIVE
  std::string imageDir;          // IMAGE_PATH
  bool screenshotButton = true;  // SCREENSHOT
};

// The form of `settings` (empty fields for what is not set).
SettingsForm FormOf(const Settings& settings);

// Empty when every field can be written, else why not, in one line (a
// location outside ±90/±180, a port that is no number, a URL that is not
// http(s) or postgresql, a password in the team archive's URL, …).
std::string CheckSettingsForm(const SettingsForm& form);

// `text` (a conf.ini) with every key of the form set (an empty field removes
// its key), all other lines kept.
std::string WithSettingsForm(std::string_view text, const SettingsForm& form);

}  // namespace vorna3
