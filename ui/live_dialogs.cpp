/*
 * Two modal prompts for a live source, a KISS server by host and port or a serial TNC by device
 * and speed. Each one fills its fields from QSettings under "live/" keys. Only a choice that
 * yields a LiveTarget is written back, so a cancelled or invalid entry leaves the saved values
 * unchanged.
 */
#include "ui/live_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSpinBox>

#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

const QString kHostKey = QStringLiteral("live/host");
const QString kPortKey = QStringLiteral("live/port");
const QString kDeviceKey = QStringLiteral("live/serialDevice");
const QString kBaudKey = QStringLiteral("live/serialBaud");

// A dialog with `form` rows and OK / Cancel.
bool Run(QDialog& dialog, QFormLayout* form) {
  // The buttons are parented to the dialog and are deleted with it.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // exec blocks until the dialog is closed and runs its own event loop.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

std::optional<LiveTarget> AskKissServer(QWidget* parent) {
  QSettings settings;
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Connect to KISS Server"));
  auto* form = new QFormLayout(&dialog);
  // Without a saved value, the defaults are localhost and port 8001.
  auto* host = new QLineEdit(settings.value(kHostKey, QStringLiteral("localhost")).toString());
  host->setObjectName(QLatin1String(names::live::kHost));
  auto* port = new QSpinBox;
  port->setObjectName(QLatin1String(names::live::kPort));
  // Keeps the value within what quint16 holds, so the cast below cannot wrap.
  port->setRange(1, 65535);
  port->setValue(settings.value(kPortKey, 8001).toInt());
  form->addRow(QStringLiteral("&Host:"), host);
  form->addRow(QStringLiteral("&Port:"), port);
  // A blank host counts as a cancel: nothing is returned and nothing is saved.
  if (!Run(dialog, form) || host->text().trimmed().isEmpty()) return std::nullopt;
  LiveTarget t;
  t.kind = LiveTarget::Kind::KissServer;
  t.host = host->text().trimmed();
  t.port = static_cast<quint16>(port->value());
  settings.setValue(kHostKey, t.host);
  settings.setValue(kPortKey, t.port);
  return t;
}

std::optional<LiveTarget> AskSerialTnc(QWidget* parent) {
  QSettings settings;
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Connect to Serial TNC"));
  auto* form = new QFormLayout(&dialog);
  // The system lists real ports only; a USB adapter or a pseudo-terminal can
  // be typed in.
  auto* device = new QComboBox;
  device->setObjectName(QLatin1String(names::live::kDevice));
  device->setEditable(true);
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
    device->addItem(port.systemLocation());
  const QString last = settings.value(kDeviceKey).toString();
  // A saved device that is no longer listed still appears as typed text in the editable box.
  if (!last.isEmpty()) device->setCurrentText(last);
  auto* baud = new QComboBox;
  baud->setObjectName(QLatin1String(names::live::kBaud));
  baud->setEditable(true);
  for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
    baud->addItem(QString::number(rate));
  // The saved speed may be one that was typed in rather than picked from the list; without one,
  // 9600 is shown.
  baud->setCurrentText(settings.value(kBaudKey, 9600).toString());
  form->addRow(QStringLiteral("&Port:"), device);
  form->addRow(QStringLiteral("&Speed (Bd):"), baud);
  if (!Run(dialog, form)) return std::nullopt;
  bool ok = false;
  const int rate = baud->currentText().toInt(&ok);
  // Text that is not a number, or a speed of zero or below, gives no target and leaves the
  // settings as they were.
  if (device->currentText().trimmed().isEmpty() || !ok || rate <= 0) return std::nullopt;
  LiveTarget t;
  t.kind = LiveTarget::Kind::SerialTnc;
  t.device = device->currentText().trimmed();
  t.baud = rate;
  settings.setValue(kDeviceKey, t.device);
  settings.setValue(kBaudKey, t.baud);
  return t;
}

}  // namespace vorna3::ui
