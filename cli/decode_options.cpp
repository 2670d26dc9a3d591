#include "cli/decode_options.h"

#include <charconv>

#include "decoding/channel_table.h"

namespace vorna3 {

const char* const kDecodeUsage =
    "Usage: vorna3-decode [OPTION]... FILE...\n"
    "Decodes VORNA-3 recordings exactly as the window's load commands do and\n"
    "prints what was decoded.\n"
    "\n"
    "FILEs are loaded as one \"Open Kissfile\" command (KISS captures), sorted by\n"
    "name without regard to case; channel 197 is selected after every file.\n"
    "\n"
    "  --serverlog      load the FILEs as one \"Open Serverlog\" command instead\n"
    "  --frame-log      print the frame log, one line per telemetry frame\n"
    "  --hexdump        print the hex dump, one line per KISS telemetry frame\n"
    "  --census         print the census: channel | name | sample count\n"
    "  --history N      print channel N's samples as k;time;value\n"
    "  --help           show this help\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 a file could not\n"
    "be read, 2 usage error.\n";

bool ParseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& out,
                        std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--serverlog") {
      out.serverLog = true;
    } else if (a == "--frame-log") {
      out.frameLog = true;
    } else if (a == "--hexdump") {
      out.hexDump = true;
    } else if (a == "--census") {
      out.census = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--history") {
      if (i + 1 >= args.size()) {
        error = "--history needs a channel number";
        return false;
      }
      const std::string& v = args[++i];
      int channel = -1;
      auto r = std::from_chars(v.data(), v.data() + v.size(), channel);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || channel < 0 ||
          channel >= kChannelSlots) {
        error = "--history: not a channel number (0 to 962): " + v;
        return false;
      }
      out.history = channel;
    } else if (a == "--") {
      out.files.insert(out.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option: " + a;
      return false;
    } else {
      out.files.push_back(a);
    }
  }
  if (!out.help && out.files.empty()) {
    error = "no input file";
    return false;
  }
  return true;
}

}  // namespace vorna3
