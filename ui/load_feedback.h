// What the window shows around a load command: the busy pointer and the
// status line's report of failures.
#pragma once

#include <QString>

#include "session/session.h"

namespace vorna3::ui {

// The busy pointer, restored when the object goes out of scope whatever
// happened in between.
class BusyPointer {
 public:
  BusyPointer() = default;
  ~BusyPointer() { Hide(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

  void Show();
  void Hide();

 private:
  bool shown_ = false;
};

// The status line's text after a load command: the file that could not be
// read and the samples dropped because a history was full. Empty when there
// is nothing to report (the status line then keeps the last path).
QString LoadStatusText(const LoadReport& report);

// A path of the core (local 8-bit encoding) as text, and back.
QString PathText(const std::string& path);
std::string PathBytes(const QString& path);

}  // namespace vorna3::ui
