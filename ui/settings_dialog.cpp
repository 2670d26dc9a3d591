/*
 * Edits the user's settings file through a form dialog. EditSettings parses the configuration text
 * into a SettingsForm and fills the dialog's fields from it. Once the dialog is accepted, it
 * merges the form back into that text with WithSettingsForm and writes the result to the user path
 * through QSaveFile. While CheckSettingsForm reports a problem, the dialog refuses OK and shows
 * the message in a red label. Form reads every field back with surrounding spaces trimmed.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

// The hint appears only while the field is empty, and the object name comes from names, so the
// field can be found by name.
QLineEdit* Field(const std::string& text, const QString& hint, const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setPlaceholderText(hint);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// Because of the trim, a field holding only spaces reads back as empty, and " N0CALL " reads back
// as "N0CALL".
std::string Text(const QLineEdit* e) {
  return e->text().trimmed().toStdString();
}

}  // namespace

SettingsDialog::SettingsDialog(const SettingsForm& f, QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(names::kSettingsDialog));
  setWindowTitle(QStringLiteral("Settings"));
  // Every widget is created with the dialog as parent, and the dialog deletes them.
  auto* form = new QFormLayout(this);
  station_ = Field(f.station, QStringLiteral("e.g. N0CALL"), names::kSettingsStation, this);
  location_ =
      Field(f.location, QStringLiteral("latitude,longitude in degrees, e.g. 49.73145,8.95564"),
            names::kSettingsLocation, this);
  noradId_ = Field(f.noradId, QStringLiteral("the satellite's catalogue number"),
                   names::kSettingsNoradId, this);
  forwardUrls_ = new QPlainTextEdit(QString::fromStdString(f.forwardUrls), this);
  forwardUrls_->setObjectName(QLatin1String(names::kSettingsForwardUrls));
  forwardUrls_->setPlaceholderText(
      QStringLiteral("one http or https URL per line; none: nothing is sent"));
  // The box is fixed at four text lines high, whatever the number of URLs entered.
  forwardUrls_->setFixedHeight(forwardUrls_->fontMetrics().lineSpacing() * 4);
  archiveUrl_ =
      Field(f.archiveUrl, QStringLiteral("postgresql://user@host:5432/dbname?sslmode=require"),
            names::kSettingsArchiveUrl, this);
  captureDir_ = Field(f.captureDir, QStringLiteral("~/.local/share/vorna3/captures"),
                      names::kSettingsCaptureDir, this);
  // "15" is only a placeholder, so an untouched empty field reads back as an empty string, not as
  // 15.
  passGap_ = Field(f.passGap, QStringLiteral("15"), names::kSettingsPassGap, this);
  archive_ = new QCheckBox(QStringLiteral("keep every live pass in the archive"), this);
  archive_->setObjectName(QLatin1String(names::kSettingsArchive));
  archive_->setChecked(f.archive);
  imageDir_ =
      Field(f.imageDir, QStringLiteral("the Pictures folder"), names::kSettingsImageDir, this);
  screenshot_ = new QCheckBox(QStringLiteral("show the picture button \"S\""), this);
  screenshot_->setObjectName(QLatin1String(names::kSettingsScreenshot));
  screenshot_->setChecked(f.screenshotButton);

  form->addRow(QStringLiteral("Callsign:"), station_);
  form->addRow(QStringLiteral("Location:"), location_);
  form->addRow(QStringLiteral("NORAD ID:"), noradId_);
  form->addRow(QStringLiteral("Collectors:"), forwardUrls_);
  form->addRow(QStringLiteral("Team archive:"), archiveUrl_);
  form->addRow(QStringLiteral("Capture folder:"), captureDir_);
  form->addRow(QStringLiteral("Pass gap (minutes):"), passGap_);
  form->addRow(QString(), archive_);
  form->addRow(QStringLiteral("Picture folder:"), imageDir_);
  form->addRow(QString(), screenshot_);
  // The label stays empty until an OK is refused.
  problem_ = new QLabel(this);
  problem_->setObjectName(QLatin1String(names::kSettingsProblem));
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00020"));
  form->addRow(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accepted is connected to the overridden accept, so every OK goes through CheckSettingsForm
  // first.
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
  form->addRow(buttons);
  setMinimumWidth(560);
}

SettingsForm SettingsDialog::Form() const {
  SettingsForm f;
  f.station = Text(station_);
  f.location = Text(location_);
  f.noradId = Text(noradId_);
  // The text is trimmed only at its two ends, so spaces inside lines and empty lines between URLs
  // are kept.
  f.forwardUrls = forwardUrls_->toPlainText().trimmed().toStdString();
  f.archiveUrl = Text(archiveUrl_);
  f.captureDir = Text(captureDir_);
  f.passGap = Text(passGap_);
  f.archive = archive_->isChecked();
  f.imageDir = Text(imageDir_);
  f.screenshotButton = screenshot_->isChecked();
  return f;
}

void SettingsDialog::accept() {
  const std::string problem = CheckSettingsForm(Form());
  // A refused OK leaves the dialog open with the message; a later OK that passes the check closes
  // it.
  if (!problem.empty()) {
    problem_->setText(QString::fromStdString(problem));
    return;
  }
  QDialog::accept();
}

bool EditSettings(QWidget* parent, const std::string& confText, const std::string& userPath,
                  std::string& error) {
  SettingsDialog dialog(FormOf(ParseSettings(std::string_view(confText))), parent);
  // A cancel returns false and leaves `error` untouched, so an empty error tells a cancel apart
  // from a failed write.
  if (dialog.exec() != QDialog::Accepted) return false;
  // The new text is built from the original text and the form, not from the form alone.
  const std::string text = WithSettingsForm(confText, dialog.Form());
  const QString path = QString::fromStdString(userPath);
  // The result of mkpath is not checked; a folder that could not be made shows up as the open
  // below failing.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile replaces the file only on commit, so a failed open, a short write or a failed commit
  // leaves the previous file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    // The message names the file and gives the QSaveFile error text.
    error = userPath + " could not be written: " + file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace vorna3::ui
