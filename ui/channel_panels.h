// The "Telemetry #1" tab: the three channel panels with an option button,
// value field and unit label per defined channel, the reception-time label
// and the text message. Controls are reached by channel number.
#pragma once

#include <QColor>
#include <QFont>
#include <array>

#include "decoding/channel_table.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace vorna3::ui {

inline const QColor kSelectedField{255, 255, 192};
inline const QColor kOtherField{255, 255, 255};
inline const QColor kUnselectedField{240, 240, 240};  // before the first selection

struct ChannelWidgets {
  QRadioButton* option = nullptr;  // Option1_<n>
  QLineEdit* value = nullptr;      // Text1_<n>
  QLabel* unit = nullptr;          // Label2_<n>
};

// The controls of the "Telemetry #1" tab page.
struct TelemetryPage {
  std::array<ChannelWidgets, kChannelSlots> channels{};  // empty for undefined slots
  std::array<QGroupBox*, kPanels> frames{};              // Frame2..Frame4, by Panel
  QLabel* rxTime = nullptr;                              // Label1
  QLabel* message = nullptr;                             // Label4

  // Builds the page's controls on `page`. Positions of the layout are moved
  // by (-dx, -dy) pixels, the tab page's own offset inside the tab control.
  // Every option button joins `options`, one exclusive group for the window
  // (so one option is selected over all panels).
  void Build(QWidget* page, QButtonGroup* options, const QFont& font, int dx, int dy);

  // Option captions and unit labels from the channel table.
  void ShowChannelNames();

  // Background of one value field.
  static void SetFieldColour(QLineEdit* field, const QColor& colour);
};

// The window's default font (small sans serif) and the fonts of the layout.
QFont DefaultFont();
QFont MonospaceFont(const char* family);

// Gives `child` the window's plain font and text colour, undoing what a group
// frame's caption style would otherwise pass down.
void PlainChild(QWidget* child, const QFont& font);

}  // namespace vorna3::ui
