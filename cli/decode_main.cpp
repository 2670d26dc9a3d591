// vorna3-decode: the command-line front end. Loads recordings with the same
// load commands as the window and prints what the session holds.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "cli/decode_options.h"
#include "output/csv_writer.h"
#include "output/tlm_writer.h"
#include "session/session.h"
#include "session/texts.h"

using namespace vorna3;

namespace {

// Output is collected and written in large blocks: a capture can hold a
// million frames.
class Out {
 public:
  ~Out() { Flush(); }
  std::string& Buf() { return buf_; }
  void Line() {
    buf_ += '\n';
    if (buf_.size() > (1 << 20)) Flush();
  }
  void Flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

void PrintHistory(Out& out, const Session& s, int channel) {
  const ChannelStore& store = s.decoder.Store();
  for (int k = 1; k <= store.Count(channel); ++k) {
    AppendHistoryLine(out.Buf(), store, channel, k);
    out.Line();
  }
}

// The value display as the window shows it: every defined channel, then the
// sample counter and the reception time.
void PrintValues(Out& out, const Session& s) {
  for (const ChannelDef& c : kChannelTable) {
    std::string& b = out.Buf();
    b += c.name;
    b += ": ";
    b += s.display.ValueText(c.number).toStdString();
    out.Line();
  }
  out.Buf() += "Sample: " + s.display.CounterText().toStdString();
  out.Line();
  out.Buf() += "Rx: " + s.display.RxText().toStdString();
  out.Line();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // system locale for the value texts
  std::vector<std::string> args(argv + 1, argv + argc);
  DecodeOptions opt;
  std::string error;
  if (!ParseDecodeOptions(args, opt, error)) {
    std::fprintf(stderr, "vorna3-decode: %s\nTry 'vorna3-decode --help'.\n", error.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(kDecodeUsage, stdout);
    return 0;
  }

  Session s;
  const FileChooser choose = [&] { return std::optional(opt.files); };
  const LoadReport report = opt.serverLog ? OpenServerlog(s, choose) : OpenKissfile(s, choose);

  s.SetSampleIndex(opt.sample);

  Out out;
  const Decoder& d = s.decoder;
  if (opt.frameLog) {
    for (size_t i = 0; i < d.FrameTotal(); ++i) {
      AppendFrameLogLine(out.Buf(), d, i);
      out.Line();
    }
  }
  if (opt.hexDump) {
    for (size_t line = 0; line < d.HexLineCount(); ++line) {
      AppendHexLine(out.Buf(), d, line);
      out.Line();
    }
  }
  if (opt.census) {
    for (const std::string& line : Census(s)) {
      out.Buf() += line;
      out.Line();
    }
  }
  if (opt.history) PrintHistory(out, s, *opt.history);
  if (opt.values) PrintValues(out, s);
  // The write commands' status texts go to standard output, like the other
  // results; a file that was not written makes the exit status 1.
  bool writeFailed = false;
  const auto tell = [&](const WriteResult& w) {
    out.Buf() += w.status;
    out.Line();
    writeFailed = writeFailed || !w.Written();
  };
  if (opt.tlm) tell(WriteTLMFile(s.InputPath(), s.display, d.TextMessage()));
  if (opt.csv) tell(WriteCSVFile(s.InputPath(), d, d.CurrentLoad(), s.display.Locale()));
  out.Flush();
  std::fflush(stdout);

  if (report.droppedSamples > 0)
    std::fprintf(stderr,
                 "vorna3-decode: %llu samples dropped: a channel history holds at most %d "
                 "samples\n",
                 static_cast<unsigned long long>(report.droppedSamples), kMaxSamples);
  if (!report.failedFile.empty()) {
    std::fprintf(stderr, "vorna3-decode: cannot read %s: %s\n", report.failedFile.c_str(),
                 report.failure.c_str());
    return 1;
  }
  return writeFailed ? 1 : 0;
}
