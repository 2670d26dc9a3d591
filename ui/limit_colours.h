// The colours of limit levels, shared by the value fields, the history chart
// and the "Limits" tab.
//
// Yellow is a saturated amber, far from the pale selection highlight
// RGB(255, 255, 192) of the selected value field, and dark enough to show as
// a line on the chart's white; black text on it has a contrast of about
// 12:1. Red is a deep red that carries white text at about 6:1. Neither is
// the window grey RGB(240, 240, 240) that the window picture makes
// transparent.
#pragma once

#include <QColor>
#include <optional>

#include "session/limits.h"

namespace vorna3::ui {

inline const QColor kYellowLevel{250, 190, 0};
inline const QColor kRedLevel{204, 0, 0};
inline const QColor kNominalLevel{0, 150, 60};  // the "Limits" tab's mark of a return

// A value field's background and text for a level; nullopt for nominal
// (the field keeps its usual look).
struct FieldLook {
  QColor background;
  QColor text;
};
inline std::optional<FieldLook> LevelLook(Level level) {
  switch (level) {
    case Level::Yellow:
      return FieldLook{kYellowLevel, Qt::black};
    case Level::Red:
      return FieldLook{kRedLevel, Qt::white};
    case Level::Nominal:
      break;
  }
  return std::nullopt;
}

inline QColor LevelColour(Level level) {
  return level == Level::Red ? kRedLevel : level == Level::Yellow ? kYellowLevel : kNominalLevel;
}

}  // namespace vorna3::ui
