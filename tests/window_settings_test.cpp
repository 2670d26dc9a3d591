// File > "Settings…": values refused with their reason in the dialog, the
// user's conf.ini written keeping what the dialog does not know, and the
// window taking the new settings at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "settings/settings_form.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

TEST(SettingsForm, RefusesWhatCannotBeWrittenWithItsReason) {
  using F = SettingsForm;
  const struct {
    std::string F::*field;
    const char* value;
    const char* reason;  // empty: accepted
  } cases[] = {
      {&F::station, "", ""},
      {&F::location, "49.7,8.9", ""},
      {&F::location, "91,8.9", "the location is not LAT,LON"},
      {&F::location, "49.7,-180.1", "the location is not LAT,LON"},
      {&F::noradId, "ISS", "the NORAD ID is not a catalogue number"},
      {&F::forwardUrls, "https://a.example/api/\nhttp://b.example:8080/x", ""},
      {&F::forwardUrls, "https://a.example/ ftp://b.example/",
       "a collector is not a http or https URL"},
      {&F::forwardUrls, "https://a.example:port/", "a collector's port is not a number"},
      {&F::archiveUrl, "postgresql://me@db.example:5432/vorna3?sslmode=require", ""},
      {&F::archiveUrl, "postgresql://me@db.example:54x/vorna3",
       "the team archive's port is not a number"},
      {&F::archiveUrl, "https://db.example/", "the team archive is not a postgresql"},
      {&F::archiveUrl, "postgresql://me:secret@db.example/vorna3",
       "the team archive's URL holds a password"},
      {&F::passGap, "0", "the pass gap is not a number of minutes"},
      {&F::station, "N0 CALL", "the callsign has a space"},
  };
  for (const auto& c : cases) {
    SettingsForm f;
    f.*c.field = std::string(c.value);
    const std::string why = CheckSettingsForm(f);
    if (*c.reason == 0)
      EXPECT_EQ(why, "") << c.value;
    else
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why << " / " << c.reason;
  }
}

// Answers the settings dialog with `fill`, then OK; `seen` gets what its
// problem line said, and whether it was still open after OK.
void Answer(const std::function<void(QDialog*)>& fill, QString& problem, bool& stayed) {
  QTimer::singleShot(0, [=, &problem, &stayed] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    fill(d);
    d->accept();
    problem = d->findChild<QLabel*>(QLatin1String(names::kSettingsProblem))->text();
    stayed = d->isVisible();
    if (stayed) d->reject();
  });
}

void Set(QDialog* d, const char* name, const QString& text) {
  d->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}

TEST(SettingsDialog, WritesTheUsersFileKeepingWhatItDoesNotKnow) {
  support::TempDir program;
  program.Write("conf.ini", "# from the package\nIMAGE_PATH=/shots/\nMY_OWN_KEY=1\n");
  Session session{QLocale::c()};
  MainWindow window{session};
  window.ApplySettings(program.Path());
  const std::string user = UserConfigDir() + "/conf.ini";
  std::filesystem::remove(user);

  QString problem;
  bool stayed = false;
  Answer([](QDialog* d) { Set(d, names::kSettingsLocation, QStringLiteral("95,10")); }, problem,
         stayed);
  window.OnSettings();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(problem.startsWith(QStringLiteral("the location is not LAT,LON")))
      << problem.toStdString();
  EXPECT_FALSE(std::filesystem::exists(user));

  Answer(
      [](QDialog* d) {
        Set(d, names::kSettingsStation, QStringLiteral("N0CALL"));
        Set(d, names::kSettingsLocation, QStringLiteral("49.73145,8.95564"));
        Set(d, names::kSettingsNoradId, QStringLiteral("99999"));
        d->findChild<QCheckBox*>(QLatin1String(names::kSettingsScreenshot))->setChecked(false);
      },
      problem, stayed);
  window.OnSettings();
  EXPECT_FALSE(stayed);
  EXPECT_EQ(support::ReadFile(user),
            "# from the package\nIMAGE_PATH=/shots/\nMY_OWN_KEY=1\nSTATION=N0CALL\n"
            "LOCATION=49.73145,8.95564\nNORAD_ID=99999\nSCREENSHOT=NO\n");
  // Taken at once: "S" is hidden now.
  EXPECT_FALSE(
      window.findChild<QPushButton*>(QLatin1String(names::kCommand1))->isVisibleTo(&window));
  std::filesystem::remove(user);  // the next test's window reads no user file
  EXPECT_TRUE(window.findChild<QLineEdit*>(QLatin1String(names::kText4))
                  ->text()
                  .endsWith(QStringLiteral("conf.ini saved")));
}

}  // namespace
}  // namespace vorna3::ui
