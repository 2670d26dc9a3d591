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
  // The cells of one row: the field that filled each column, and its raw value.
  std::array<const FieldDef*, kChannelTable.size()> cells{};
  std::array<int32_t, kChannelTable.size()> raws{};
  size_t raw = s.loadFirstRaw;
  for (size_t f = s.loadFirstFrame; f < d.frames.size(); ++f) {
    cells.fill(nullptr);
    for (const FieldDef& field : FieldsOf(d.frames[f])) {
      const int column = ChannelIndex(field.channel);
      cells[column] = &field;
      raws[column] = d.rowRaw[raw++];
    }
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c]) format.Append(buf, kChannelTable[c].kind, FieldValue(*cells[c], raws[c]));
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
