// "Write CSV File": the header naming every defined channel, then one line
// per telemetry frame of a load, written next to the input file.
//
//   Bus Current;Bus Voltage;...;Downlink Count;
//   ;8.08;...;;          <- each column holds the text the display would show
//                           for the value this frame decoded for its channel
//
// Latin-1 text with CR LF line ends; every column is closed by ";".
#pragma once

#include <QByteArray>
#include <QLocale>
#include <string>

#include "decoding/decoder.h"
#include "output/output_files.h"

namespace vorna3 {

// The header: every defined channel's name followed by ";", then CR LF.
QByteArray CSVHeaderLine();

// Writes the header and one line per frame of `frames` (a load) to
// `inputPath` with the extension ".csv"; values as `locale` shows them.
WriteResult WriteCSVFile(const std::string& inputPath, const Decoder& decoder, FrameRange frames,
                         const QLocale& locale);

}  // namespace vorna3
