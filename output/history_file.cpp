#include "output/history_file.h"

#include "decoding/channel_table.h"
#include "session/texts.h"

namespace vorna3 {

std::string HistoryText(const ChannelStore& store, int channel, std::string_view lineEnd) {
  std::string out;
  const int count = store.Count(channel);
  out.reserve(static_cast<size_t>(count) * 40);
  for (int k = 1; k <= count; ++k) {
    AppendHistoryLine(out, store, channel, k);
    out += lineEnd;
  }
  return out;
}

std::string HistoryCSVHeader(int channel) {
  std::string out = "k;time;";
  if (const ChannelDef* def = FindChannel(channel)) {
    out += def->name;
    if (!def->unit.empty()) {
      out += " (";
      out += def->unit;
      out += ')';
    }
  } else {
    out += "value";
  }
  return out;
}

WriteResult WriteHistoryCSV(const std::string& path, const ChannelStore& store, int channel) {
  WriteResult r;
  r.path = path;
  std::string error;
  const bool saved = SaveFile(
      path,
      [&](const ChunkSink& sink) {
        return sink(HistoryCSVHeader(channel) + "\r\n") &&
               sink(HistoryText(store, channel, "\r\n"));
      },
      error);
  r.outcome = saved ? WriteResult::Outcome::Written : WriteResult::Outcome::Failed;
  r.status = saved ? path + " has been written" : path + " could not be written: " + error;
  return r;
}

}  // namespace vorna3
