// "Write CSV File". A load can hold a million frames, so the rows are built
// in one reused buffer and handed to the file in large pieces, and the
// common display kinds are formatted without going through QString.
#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>

#include "output/output_files.h"
#include "output/write_command.h"

namespace vorna3 {

namespace {

constexpr size_t kFlushBytes = 1 << 20;

// Appends a value as FormatValue writes it, in Latin-1.
class CellFormatter {
 public:
  explicit CellFormatter(const QLocale& locale) : locale_(locale) {
    // The fast two-decimal path needs a locale that writes "-123.45" with
    // ASCII digits, a one-character decimal point and no grouping.
    const QString point = locale.decimalPoint();
    plainNumbers_ = locale.zeroDigit() == u"0" && locale.negativeSign() == u"-" &&
                    point.size() == 1 && point[0].unicode() < 256 &&
                    (locale.numberOptions() & QLocale::OmitGroupSeparator);
    if (plainNumbers_) decimalPoint_ = static_cast<char>(point[0].unicode());
  }

  void Append(std::string& out, DisplayKind kind, double value) {
    switch (kind) {
      case DisplayKind::TwoDecimals:
        if (AppendTwoDecimals(out, value)) return;
        break;
      case DisplayKind::StateWord:
        // Few codes occur: each one's text is made once.
        if (value >= 0 && value < kCachedCodes && value == std::floor(value)) {
          std::string& text = stateTexts_[static_cast<size_t>(value)];
          if (text.empty()) text = FormatValue(kind, value, locale_).toLatin1().toStdString();
          out += text;
          return;
        }
        break;
      case DisplayKind::Integer:
        if (std::fabs(value) < 9e18) {
          AppendInteger(out, static_cast<int64_t>(std::nearbyint(value)));
          return;
        }
        break;
      case DisplayKind::Uptime:
      case DisplayKind::DateTime:
        break;
    }
    out += FormatValue(kind, value, locale_).toLatin1().toStdString();
  }

 private:
  static constexpr int kCachedCodes = 256;

  static void AppendInteger(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }

  bool AppendTwoDecimals(std::string& out, double value) const {
    if (!plainNumbers_ || !(std::fabs(value) < 1e15)) return false;
    // An exact tie (an odd number of eighths) is rounded away from zero by
    // the locale but to even by to_chars: leave those to FormatValue.
    const double eighths = value * 8;
    if (eighths == std::nearbyint(eighths) && std::fmod(std::fabs(eighths), 2) == 1) return false;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    const char* first = buf;
    // A value that rounds to zero shows no minus sign.
    if (*first == '-' && std::fabs(value) < 0.005) ++first;
    out.append(first, static_cast<size_t>(r.ptr - first));
    out[out.size() - 3] = decimalPoint_;
    return true;
  }

  const QLocale& locale_;
  std::array<std::string, kCachedCodes> stateTexts_;
  bool plainNumbers_ = false;
  char decimalPoint_ = '.';
};

bool WriteCSV(const Session& s, const ChunkSink& sink) {
  const QByteArray header = CSVHeaderLine();
  if (!sink({header.constData(), static_cast<size_t>(header.size())})) return false;

  const Decoder& d = s.decoder;
  CellFormatter format(s.display.Locale());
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
