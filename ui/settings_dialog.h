// File > "Settings…": the station's settings (callsign, location, NORAD ID,
// collectors, team archive, capture folder, pass gap, archive on or off,
// picture folder, the "S" button), written to the user's conf.ini. A value
// that cannot be taken is refused in the dialog with the reason; lines and
// comments of conf.ini the dialog does not know are kept. There is no
// password field: PostgreSQL's own password file keeps the team archive's.
#pragma once

#include <QDialog>
#include <string>

#include "settings/settings_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vorna3::ui {

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsDialog(const SettingsForm& form, QWidget* parent = nullptr);
  SettingsForm Form() const;

  void accept() override;  // only a form that can be written

 private:
  QLineEdit* station_;
  QLineEdit* location_;
  QLineEdit* noradId_;
  QPlainTextEdit* forwardUrls_;
  QLineEdit* archiveUrl_;
  QLineEdit* captureDir_;
  QLineEdit* passGap_;
  QCheckBox* archive_;
  QLineEdit* imageDir_;
  QCheckBox* screenshot_;
  QLabel* problem_;
};

// Shows the dialog for the settings in `confText` (the conf.ini in use) and,
// when it is accepted, writes the user's conf.ini at `userPath`. Returns
// false when nothing was written (cancelled), true when it was; `error` is
// set when the file could not be written.
bool EditSettings(QWidget* parent, const std::string& confText, const std::string& userPath,
                  std::string& error);

}  // namespace vorna3::ui
