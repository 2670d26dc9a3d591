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
    "  --sample K       show sample K after the load (default 1; pulled down to\n"
    "                   the selected channel's sample count)\n"
    "  --values         print the value display: every channel as name: value,\n"
    "                   the sample counter and the reception time\n"
    "  --tlm            write the TLM report next to the last input file, as\n"
    "                   \"Write TLM File\" does, and print the status text\n"
    "  --csv            write the CSV file next to the last input file, as\n"
    "                   \"Write CSV File\" does, and print the status text\n"
    "  --help           show this help\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 a file could not\n"
    "be read or a requested file could not be written, 2 usage error.\n";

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
    } else if (a == "--values") {
      out.values = true;
    } else if (a == "--tlm") {
      out.tlm = true;
    } else if (a == "--csv") {
      out.csv = true;
    } else if (a == "--sample") {
      if (i + 1 >= args.size()) {
        error = "--sample needs a sample index";
        return false;
      }
      const std::string& v = args[++i];
      int k = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), k);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || k < 1) {
        error = "--sample: not a sample index (1 or more): " + v;
        return false;
      }
      out.sample = k;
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
