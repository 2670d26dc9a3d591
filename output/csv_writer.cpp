// "Write CSV File". A load can hold a million frames, so the rows are built
// in one reused buffer and handed to the file in large pieces.
#include <array>

#include "output/csv_cells.h"
#include "output/output_files.h"
#include "output/write_command.h"

namespace vorna3 {

namespace {

constexpr size_t kFlushBytes = 1 << 20;

bool WriteCSV(const Session& s, const ChunkSink& sink) {
  const QByteArray header = CSVHeaderLine();
  if (!sink({header.constData(), static_cast<size_t>(header.size())})) return false;

  const Decoder& d = s.decoder;
  CsvCellFormatter format(s.display.Locale());
  std::string buf;
  buf.reserve(kFlushBytes + 4096);
  std::array<const double*, kChannelTable.size()> cells{};
  for (size_t f = s.loadFirstFrame; f < d.frames.size(); ++f) {
    const FrameRecord& frame = d.frames[f];
    cells.fill(nullptr);
    const std::span<const FieldDef> fields = FieldsOf(frame);
    for (size_t i = 0; i < fields.size(); ++i) {
      const int column = ChannelIndex(fields[i].channel);
      if (column >= 0) cells[column] = &d.rowValues[frame.valueOffset + i];
    }
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c]) format.Append(buf, kChannelTable[c].kind, *cells[c]);
      buf += ';';
    }
    buf += "\r\n";
    if (buf.size() >= kFlushBytes) {
      if (!sink(buf)) return false;
      buf.clear();
    }
  }
  return sink(buf);
}

}  // namespace

QByteArray CSVHeaderLine() {
  QByteArray out;
  for (const ChannelDef& c : kChannelTable) {
    out.append(c.name.data(), static_cast<qsizetype>(c.name.size()));
    out += ';';
  }
  out += "\r\n";
  return out;
}

WriteResult WriteCSVFile(const Session& s) {
  return WriteNextToInput(s, ".csv", [&](const ChunkSink& sink) { return WriteCSV(s, sink); });
}

}  // namespace vorna3
