// "Write TLM File": a fixed-layout report of what the display shows now,
// written next to the input file.
//
//   VORNA-3 Telemetry Decoder   ground station software
//   ======================================================
//
//   <text message>
//
//   Bus Voltage                     8.08      V         |  Board Temperature ...
//
// Latin-1 text with CR LF line ends. One line per pair of defined channels
// (i, i + 1), odd i; names padded to 32, values to 10, units to 10 and 8.
#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

#include "output/output_files.h"
#include "session/display_model.h"

namespace vorna3 {

// The report of `display`'s value texts and the text message.
QByteArray TLMReportText(const DisplayModel& display, std::string_view textMessage);

// Writes the report to `inputPath` with the extension ".tlm".
WriteResult WriteTLMFile(const std::string& inputPath, const DisplayModel& display,
                         std::string_view textMessage);

}  // namespace vorna3
