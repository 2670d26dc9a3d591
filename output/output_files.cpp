#include "output/output_files.h"

#include "decoding/frame_buffer.h"
#include "output/write_command.h"

namespace vorna3 {

namespace {

constexpr std::string_view kTitle = "VORNA-3 Telemetry Decoder";
constexpr std::string_view kMakerCredit = "ground station software";
constexpr std::string_view kCrLf = "\r\n";

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Name, value text and unit of one channel of a pair line.
void AppendChannel(QByteArray& out, const Session& s, const ChannelDef& c, size_t unitWidth) {
  out += PadRight(c.name, 32);
  out += PadRight(s.display.ValueText(c.number).toLatin1().toStdString(), 10);
  out += PadRight(c.unit, unitWidth);
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const size_t nameStart = path.size() - FileNameOf(path).size();
  const size_t dot = path.rfind('.');
  std::string out(dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot) : path);
  out += extension;
  return out;
}

QByteArray TLMReportText(const Session& s) {
  QByteArray out;
  out.reserve(2048);
  out += kTitle;
  out += "   ";
  out += kMakerCredit;
  out += kCrLf;
  out.append(54, '=');
  out += kCrLf;
  out += kCrLf;
  out += s.decoder.textMessage;
  out += kCrLf;
  out += kCrLf;
  // Channel i is paired with i + 1 for odd i; a pair is written only when
  // both are defined channels.
  for (int i = 1; i + 1 < kChannelSlots; i += 2) {
    const ChannelDef* left = FindChannel(i);
    const ChannelDef* right = FindChannel(i + 1);
    if (!left || !right) continue;
    AppendChannel(out, s, *left, 10);
    out += " |  ";
    AppendChannel(out, s, *right, 8);
    out += kCrLf;
  }
  return out;
}

WriteResult WriteNextToInput(const Session& s, std::string_view extension,
                             const std::function<bool(const ChunkSink&)>& produce) {
  WriteResult r;
  const std::string& input = s.decoder.state.InputPath;
  if (input.empty()) {
    r.status = kNoInputFile;
    return r;
  }
  r.path = ReplaceExtension(input, extension);
  if (SameFile(r.path, input)) {
    r.outcome = WriteResult::Outcome::Refused;
    r.status = r.path + " is the input file; nothing written";
    return r;
  }
  std::string error;
  if (!SaveFile(r.path, produce, error)) {
    r.outcome = WriteResult::Outcome::Failed;
    r.status = r.path + " could not be written: " + error;
    return r;
  }
  r.outcome = WriteResult::Outcome::Written;
  r.status = r.path + " has been written";
  return r;
}

WriteResult WriteTLMFile(const Session& s) {
  return WriteNextToInput(s, ".tlm", [&](const ChunkSink& sink) {
    const QByteArray text = TLMReportText(s);
    return sink({text.constData(), static_cast<size_t>(text.size())});
  });
}

}  // namespace vorna3
