// One channel's history as text: the "k;time;value" lines that
// `vorna3-decode --history` prints, for the clipboard and for a CSV file.
//
//   k;time;Bus Voltage (V)        <- CSV header: the channel's caption
//   1;2018-01-19 12:34:56;8.0926  <- value in the shortest form that reads back
#pragma once

#include <string>
#include <string_view>

#include "decoding/channel_store.h"
#include "output/output_files.h"

namespace vorna3 {

// Every sample of `channel`, one "k;time;value" line each, every line ended
// by `lineEnd`. Empty for a channel without samples.
std::string HistoryText(const ChannelStore& store, int channel, std::string_view lineEnd);

// The CSV header: "k;time;" and the channel's name, with " (unit)" when it
// has a unit.
std::string HistoryCSVHeader(int channel);

// Writes the header and the history of `channel` to `path` with CR LF line
// ends, replacing an existing file only when every byte was written. The
// status says "<path> has been written" or "<path> could not be written: why".
WriteResult WriteHistoryCSV(const std::string& path, const ChannelStore& store, int channel);

}  // namespace vorna3
