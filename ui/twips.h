// Layout measures are kept in twips (1/1440 inch) as the layout tables give
// them; 15 twips make one pixel at 96 dots per inch.
#pragma once

#include <QRect>

namespace vorna3::ui {

constexpr int Px(int twips) {
  return (twips + 7) / 15;
}

constexpr QRect TwipRect(int x, int y, int w, int h) {
  return {Px(x), Px(y), Px(w), Px(h)};
}

}  // namespace vorna3::ui
