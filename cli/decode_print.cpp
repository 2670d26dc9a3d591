#include "cli/decode_print.h"

#include <QFile>
#include <algorithm>
#include <charconv>

#include "output/csv_writer.h"
#include "output/history_file.h"
#include "output/tlm_writer.h"
#include "session/texts.h"

namespace vorna3::cli {

namespace {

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

void FramePrinter::PrintNew(Out& out) {
  for (; opt_.frameLog && frames_ < d_.FrameTotal(); ++frames_) {
    AppendFrameLogLine(out.Buf(), d_, frames_);
    out.Line();
  }
  for (; opt_.hexDump && hexLines_ < d_.HexLineCount(); ++hexLines_) {
    AppendHexLine(out.Buf(), d_, hexLines_);
    out.Line();
  }
}

void AlarmPrinter::PrintNew(Out& out) {
  // A few hundred frames at a time, so that the log never lets go of an event
  // before it is printed.
  for (size_t end = d_.FirstFrame(); end < d_.FrameTotal();) {
    end = std::min(end + 256, d_.FrameTotal());
    log_.Follow(d_, end);
    for (printed_ = std::max(printed_, log_.First()); printed_ < log_.End(); ++printed_) {
      const LimitEvent& e = log_.At(printed_);
      std::string& b = out.Buf();
      b += e.time.View();
      b += ';' + std::to_string(e.channel) + ';';
      char num[32];
      b.append(num, std::to_chars(num, num + sizeof num, e.value).ptr);
      b += ';';
      b += LevelName(e.level);
      out.Line();
    }
  }
}

// Reads --limits; bad lines are said on standard error. False when the file
// cannot be read.
bool ReadLimits(const DecodeOptions& opt, LimitTable& out) {
  if (opt.limitsFile.empty()) return true;
  QFile file(QString::fromLocal8Bit(opt.limitsFile));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vorna3-decode: cannot read %s: %s\n", opt.limitsFile.c_str(),
                 qPrintable(file.errorString()));
    return false;
  }
  const QByteArray text = file.readAll();
  const LimitsFile parsed = ParseLimits({text.constData(), static_cast<size_t>(text.size())});
  for (const LimitProblem& p : parsed.problems)
    std::fprintf(stderr, "vorna3-decode: %s\n", LimitProblemText(opt.limitsFile, p).c_str());
  out = parsed.table;
  return true;
}

// A live run keeps no frame it no longer needs, so that its memory stays
// bounded however long it runs: printed lines are let go of at once, and only
// --csv, which writes every frame of the last pass at the end, keeps the
// frames of the pass going on.
void ForgetPrinted(Decoder& d, const DecodeOptions& opt) {
  d.ForgetBefore(opt.csv ? d.CurrentLoad().first : d.FrameTotal());
}

// The outputs that need the whole load. Returns false when a requested file
// could not be written.
bool PrintEndOfLoad(Out& out, Session& s, const DecodeOptions& opt) {
  const Decoder& d = s.decoder;
  if (opt.census) {
    for (const std::string& line : Census(s)) {
      out.Buf() += line;
      out.Line();
    }
  }
  if (opt.history) out.Buf() += HistoryText(s.decoder.Store(), *opt.history, "\n");
  if (opt.values) PrintValues(out, s);
  // The write commands' status texts go to standard output, like the other
  // results; a file that was not written makes the exit status 1.
  bool written = true;
  const auto tell = [&](const WriteResult& w) {
    out.Buf() += w.status;
    out.Line();
    written = written && w.Written();
  };
  if (opt.tlm) tell(WriteTLMFile(s.InputPath(), s.display, d.TextMessage()));
  if (opt.csv) tell(WriteCSVFile(s.InputPath(), d, d.CurrentLoad(), s.display.Locale()));
  return written;
}

void TellDropped(uint64_t droppedSamples) {
  if (droppedSamples > 0)
    std::fprintf(stderr,
                 "vorna3-decode: %llu samples dropped: a channel history holds at most %d "
                 "samples\n",
                 static_cast<unsigned long long>(droppedSamples), kMaxSamples);
}

}  // namespace vorna3::cli
