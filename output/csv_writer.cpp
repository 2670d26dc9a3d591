#include "output/csv_writer.h"

#include <array>

#include "output/csv_cells.h"

namespace vorna3 {

namespace {

// A load can hold a million frames: rows are built in one reused buffer and
// handed to the file in large pieces.
constexpr size_t kFlushBytes = 1 << 20;

bool WriteCSV(const Decoder& d, FrameRange frames, const QLocale& locale, const ChunkSink& sink) {
  const QByteArray header = CSVHeaderLine();
  if (!sink({header.constData(), static_cast<size_t>(header.size())})) return false;

  CsvCellFormatter format(locale);
  std::string buf;
  buf.reserve(kFlushBytes + 4096);
  // The value each column holds in this row, if any.
  std::array<const FieldValue*, kChannelTable.size()> cells{};
  for (size_t f = frames.first; f < frames.end; ++f) {
    cells.fill(nullptr);
    const FrameFields fields = d.Fields(f);
    for (const FieldValue& v : fields) cells[ChannelIndex(v.field->channel)] = &v;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c]) format.Append(buf, kChannelTable[c].kind, cells[c]->Value());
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

WriteResult WriteCSVFile(const std::string& inputPath, const Decoder& decoder, FrameRange frames,
                         const QLocale& locale) {
  return WriteNextToInput(inputPath, ".csv", [&](const ChunkSink& sink) {
    return WriteCSV(decoder, frames, locale, sink);
  });
}

}  // namespace vorna3
