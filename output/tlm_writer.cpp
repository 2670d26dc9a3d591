#include "output/tlm_writer.h"

#include "session/texts.h"

namespace vorna3 {

namespace {

constexpr std::string_view kTitle = "VORNA-3 Telemetry Decoder";
constexpr std::string_view kMakerCredit = "ground station software";
constexpr std::string_view kCrLf = "\r\n";

// Name, value text and unit of one channel of a pair line.
void AppendChannel(QByteArray& out, const DisplayModel& display, const ChannelDef& c,
                   size_t unitWidth) {
  out += PadRight(c.name, 32);
  out += PadRight(display.ValueText(c.number).toLatin1().toStdString(), 10);
  out += PadRight(c.unit, unitWidth);
}

}  // namespace

QByteArray TLMReportText(const DisplayModel& display, std::string_view textMessage) {
  QByteArray out;
  out.reserve(2048);
  out += kTitle;
  out += "   ";
  out += kMakerCredit;
  out += kCrLf;
  out.append(54, '=');
  out += kCrLf;
  out += kCrLf;
  out.append(textMessage.data(), static_cast<qsizetype>(textMessage.size()));
  out += kCrLf;
  out += kCrLf;
  // Channel i is paired with i + 1 for odd i; a pair is written only when
  // both are defined channels.
  for (int i = 1; i + 1 < kChannelSlots; i += 2) {
    const ChannelDef* left = FindChannel(i);
    const ChannelDef* right = FindChannel(i + 1);
    if (!left || !right) continue;
    AppendChannel(out, display, *left, 10);
    out += " |  ";
    AppendChannel(out, display, *right, 8);
    out += kCrLf;
  }
  return out;
}

WriteResult WriteTLMFile(const std::string& inputPath, const DisplayModel& display,
                         std::string_view textMessage) {
  return WriteNextToInput(inputPath, ".tlm", [&](const ChunkSink& sink) {
    const QByteArray text = TLMReportText(display, textMessage);
    return sink({text.constData(), static_cast<size_t>(text.size())});
  });
}

}  // namespace vorna3
