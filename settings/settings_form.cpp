/*
 * Turns the station's Settings into editable text fields, checks the fields someone typed, and
 * writes them back into a conf.ini text. FormOf fills a SettingsForm from parsed Settings,
 * CheckSettingsForm returns the first problem it finds, and WithSettingsForm sets each key in turn
 * through WithSetting. Number, ID and URL-list fields are judged by running ParseSettings on a
 * one-line "KEY=value" text, so a field passes exactly when reading it back from conf.ini would
 * give a value.
 */
#include "settings/settings_form.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <charconv>

namespace vorna3 {

namespace {

// Puts one space between items with none leading or trailing: {"a", "b"} gives "a b", and an empty
// list gives "".
std::string Joined(const std::vector<std::string>& urls) {
  std::string s;
  for (const std::string& u : urls) s += (s.empty() ? "" : " ") + u;
  return s;
}

std::string NumberText(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Why `text` is not a URL with one of `schemes`, or empty.
std::string UrlProblem(const std::string& text, std::initializer_list<const char*> schemes,
                       const char* what) {
  const std::string quoted = "\"" + text + "\"";
  // A port that is written must be a number: looked at in the text, as a
  // URL with a bad port is no URL at all to QUrl.
  const size_t start = text.find("://");
  // The authority runs from just after "://" to the first '/', '?' or '#', or to the end of the
  // text when there is none of them.
  if (start != std::string::npos) {
    std::string authority =
        text.substr(start + 3, text.find_first_of("/?#", start + 3) - start - 3);
    // When there is no '@', rfind gives npos, npos + 1 wraps to 0, and nothing is erased.
    authority.erase(0, authority.rfind('@') + 1);  // the user (and password) before '@'
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
      const std::string port = authority.substr(colon + 1);
      if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        return std::string(what) + "'s port is not a number: " + quoted;
    }
  }
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  bool known = false;
  for (const char* s : schemes) known = known || url.scheme() == QLatin1String(s);
  if (!url.isValid() || !known) {
    std::string names;
    for (const char* s : schemes) names += (names.empty() ? "" : " or ") + std::string(s);
    return std::string(what) + " is not a " + names + " URL: " + quoted;
  }
  // Only postgresql URLs may leave out the host.
  if (url.host().isEmpty() && url.scheme() != QLatin1String("postgresql") &&
      url.scheme() != QLatin1String("postgres"))
    return std::string(what) + " names no host: " + quoted;
  return {};
}

}  // namespace

SettingsForm FormOf(const Settings& s) {
  SettingsForm f;
  f.station = s.station.value_or("");
  // The location is shown only when both coordinates are set, as "lat,lon".
  if (s.latitude && s.longitude)
    f.location = NumberText(*s.latitude) + "," + NumberText(*s.longitude);
  if (s.noradId) f.noradId = std::to_string(*s.noradId);
  f.forwardUrls = Joined(s.forwardUrls);
  f.archiveUrl = s.archiveUrl.value_or("");
  f.captureDir = s.captureDir.value_or("");
  if (s.passGapMinutes) f.passGap = std::to_string(*s.passGapMinutes);
  f.imageDir = s.imageDir.value_or("");
  f.screenshotButton = ShowsScreenshotButton(s);
  return f;
}

std::string CheckSettingsForm(const SettingsForm& f) {
  if (f.station.find_first_of(" \t=") != std::string::npos)
    return "the callsign has a space or \"=\" in it: \"" + f.station + "\"";
  double lat = 0, lon = 0;
  // The location is checked only when the field is not empty, because an empty field removes the
  // key.
  if (!f.location.empty() && !ParseLocation(f.location, lat, lon))
    return "the location is not LAT,LON in degrees within ±90 and ±180: \"" + f.location + "\"";
  if (!f.noradId.empty()) {
    const Settings s = ParseSettings(std::string_view("NORAD_ID=" + f.noradId));
    if (!s.noradId) return "the NORAD ID is not a catalogue number: \"" + f.noradId + "\"";
  }
  // Splitting by ParseSettings means spaces and line breaks separate collectors exactly as they do
  // when conf.ini is read.
  const Settings urls = ParseSettings(std::string_view("FORWARD_URLS=" + f.forwardUrls));
  for (const std::string& u : urls.forwardUrls)
    if (std::string why = UrlProblem(u, {"http", "https"}, "a collector"); !why.empty()) return why;
  if (!f.archiveUrl.empty()) {
    if (std::string why = UrlProblem(f.archiveUrl, {"postgresql", "postgres"}, "the team archive");
        !why.empty())
      return why;
    // The URL was already accepted in strict mode above, so it is parsed again here only to look
    // for a password, either in the user part or as a "password" query item.
    const QUrl url(QString::fromStdString(f.archiveUrl));
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
      return "the team archive's URL holds a password: keep it in PostgreSQL's password file "
             "(~/.pgpass) instead";
  }
  if (!f.passGap.empty()) {
    const Settings s = ParseSettings(std::string_view("PASS_GAP_MINUTES=" + f.passGap));
    if (!s.passGapMinutes)
      return "the pass gap is not a number of minutes from 1 to 1440: \"" + f.passGap + "\"";
  }
  return {};
}

std::string WithSettingsForm(std::string_view text, const SettingsForm& f) {
  const Settings urls = ParseSettings(std::string_view("FORWARD_URLS=" + f.forwardUrls));
  std::string out(text);
  out = WithSetting(out, "STATION", f.station);
  out = WithSetting(out, "LOCATION", f.location);
  out = WithSetting(out, "NORAD_ID", f.noradId);
  // The forward URLs are written as the parsed list joined by single spaces, so line breaks typed
  // in the field become spaces.
  out = WithSetting(out, "FORWARD_URLS", Joined(urls.forwardUrls));
  out = WithSetting(out, "ARCHIVE_URL", f.archiveUrl);
  out = WithSetting(out, "CAPTURE_PATH", f.captureDir);
  out = WithSetting(out, "PASS_GAP_MINUTES", f.passGap);
  // An empty value removes the key, so ARCHIVE is written only when archiving is turned off.
  out = WithSetting(out, "ARCHIVE", f.archive ? "" : "NO");
  out = WithSetting(out, "IMAGE_PATH", f.imageDir);
  out = WithSetting(out, "SCREENSHOT", f.screenshotButton ? "YES" : "NO");
  return out;
}

}  // namespace vorna3
