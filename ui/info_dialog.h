// The "Info" window: title, version and build date, credits, contact fields,
// a picture of the satellite and the warranty disclaimer. Shown without
// blocking the main window.
#pragma once

#include <QDialog>

#include "vorna3_version.h"

namespace vorna3::ui {

inline constexpr const char* kBuildDate = "19 Jan 2018";

class InfoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InfoDialog(QWidget* parent = nullptr);
};

// A small drawing of the satellite over the Earth's limb.
class SatellitePicture : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorna3::ui
