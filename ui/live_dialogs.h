// The dialogs of "Connect to KISS Server…" and "Connect to Serial TNC…".
// The last host, port, device and speed are remembered with QSettings.
#pragma once

#include <QDialog>
#include <optional>

#include "live/live_source.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vorna3::ui {

// Asks for a KISS TCP server: host (localhost) and port (8001) by default,
// then the last ones used. nullopt when cancelled.
std::optional<LiveTarget> AskKissServer(QWidget* parent);

// Asks for a serial TNC: a port from the system's list or a typed device
// path, and a speed (9600 by default). nullopt when cancelled.
std::optional<LiveTarget> AskSerialTnc(QWidget* parent);

}  // namespace vorna3::ui
