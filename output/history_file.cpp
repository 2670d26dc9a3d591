/*
 * Builds one channel's sample history as text: AppendHistoryLine renders samples 1 to count, each
 * followed by the given line end. WriteHistoryCSV streams a caption header and then that text
 * through SaveReported.
 */
#include "output/history_file.h"

#include "decoding/channel_table.h"
#include "session/texts.h"

namespace vorna3 {

std::string HistoryText(const ChannelStore& store, int channel, std::string_view lineEnd) {
  std::string out;
  const int count = store.Count(channel);
  // 40 bytes per line is only a capacity hint.
  out.reserve(static_cast<size_t>(count) * 40);
  for (int k = 1; k <= count; ++k) {
    AppendHistoryLine(out, store, channel, k);
    out += lineEnd;
  }
  return out;
}

std::string HistoryCSVHeader(int channel) {
  const ChannelDef* def = FindChannel(channel);
  // A number with no channel definition gets the header "k;time;value".
  return "k;time;" + (def ? ChannelCaption(*def) : std::string("value"));
}

WriteResult WriteHistoryCSV(const std::string& path, const ChannelStore& store, int channel) {
  return SaveReported(path, [&](const ChunkSink& sink) {
    // The && skips the body once the header chunk fails.
    return sink(HistoryCSVHeader(channel) + "\r\n") && sink(HistoryText(store, channel, "\r\n"));
  });
}

}  // namespace vorna3
