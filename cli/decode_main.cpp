// vorna3-decode: the command-line front end. Loads recordings with the same
// load commands as the window, or follows a live KISS stream with the same
// live source (decode_live.cpp), and prints what the session holds.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "cli/decode_options.h"
#include "cli/decode_print.h"

using namespace vorna3;
using namespace vorna3::cli;

namespace {

int DecodeFiles(const DecodeOptions& opt) {
  LimitTable limits;
  if (!ReadLimits(opt, limits)) return 1;
  Session s;
  const FileChooser choose = [&] { return std::optional(opt.files); };
  const LoadReport report = opt.serverLog ? OpenServerlog(s, choose) : OpenKissfile(s, choose);
  s.SetSampleIndex(opt.sample);

  Out out;
  FramePrinter(opt, s.decoder).PrintNew(out);
  if (opt.alarms) AlarmPrinter(limits, s.decoder).PrintNew(out);
  const bool written = PrintEndOfLoad(out, s, opt);
  out.Flush();
  std::fflush(stdout);

  TellDropped(report.droppedSamples);
  if (!report.failedFile.empty()) {
    std::fprintf(stderr, "vorna3-decode: cannot read %s: %s\n", report.failedFile.c_str(),
                 report.failure.c_str());
    return 1;
  }
  return written ? 0 : 1;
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
  return opt.live == DecodeOptions::Live::None ? DecodeFiles(opt) : FollowLive(opt);
}
