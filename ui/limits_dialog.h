// "Set Limits…": the four limits of one channel, each optional, checked as
// they are typed. OK stays disabled, and the dialog says why, while a field
// is not a number or the limits are out of order.
//
// The dialog does not close itself on OK: it hands the limits to whoever
// opened it (Chosen), who closes it once they are saved, or leaves it open
// with the numbers typed when they could not be.
#pragma once

#include <QDialog>
#include <QLocale>
#include <array>
#include <optional>

#include "session/limits.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorna3::ui {

class LimitsDialog : public QDialog {
  Q_OBJECT
 public:
  // For the channel named `caption` ("Bus Voltage (V)"), showing `current`.
  // Numbers are read and written in `locale`; a point is also taken as the
  // decimal separator.
  LimitsDialog(const QString& caption, const ChannelLimits& current, const QLocale& locale,
               QWidget* parent = nullptr);

  // The limits typed, or nullopt with Problem() saying why not.
  std::optional<ChannelLimits> Limits() const;
  // Why the limits typed cannot be taken ("Yellow low is not a number.",
  // "Out of order: yellow low is below red low."); empty when they can.
  QString Problem() const;

 signals:
  void Chosen(const ChannelLimits& limits);

 private:
  // The limits typed; `problem` set when they cannot be taken.
  ChannelLimits Typed(QString& problem) const;
  void Check();
  void Submit();

  QLocale locale_;
  std::array<QLineEdit*, 4> fields_{};  // red low, yellow low, yellow high, red high
  QLabel* problem_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace vorna3::ui
