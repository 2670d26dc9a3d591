#include "cli/decode_options.h"

#include <charconv>
#include <limits>
#include <optional>

#include "decoding/channel_table.h"

namespace vorna3 {

const char* const kDecodeUsage =
    "Usage: vorna3-decode [OPTION]... FILE...\n"
    "       vorna3-decode [OPTION]... --connect HOST:PORT | --serial DEVICE[:SPEED] | -\n"
    "Decodes VORNA-3 recordings exactly as the window's load commands do and\n"
    "prints what was decoded, or follows a live KISS stream as it arrives.\n"
    "\n"
    "FILEs are loaded as one \"Open Kissfile\" command (KISS captures), sorted by\n"
    "name without regard to case; channel 197 is selected after every file.\n"
    "\n"
    "Live reception (receive only: nothing is ever sent to the server or TNC):\n"
    "  --connect HOST:PORT   follow a KISS TCP server (sound-card modems and SDR\n"
    "                        decoders usually serve on port 8001)\n"
    "  --serial DEVICE[:SPEED]  follow a serial TNC speaking KISS (9600 Bd if no\n"
    "                        SPEED is given)\n"
    "  -                     follow standard input as a KISS stream\n"
    "  --record DIR          write every pass to DIR/VORNA3_YYYYMMDD_HHMMSS.kss\n"
    "                        (UTC of its first frame); \"Open Kissfile\" and\n"
    "                        vorna3-decode FILE read it back as the pass showed\n"
    "  --pass-gap MINUTES    minutes without frames that end a pass (default 15);\n"
    "                        the next frame starts a new pass with new histories\n"
    "  --reconnect           try again every few seconds when the connection\n"
    "                        cannot be made, is lost or ends, until SIGINT/SIGTERM\n"
    "  --archive PATH        keep every pass in the mission archive at PATH too\n"
    "                        (see vorna3-archive), committed at least once a\n"
    "                        second; it is filled from the pass's capture, so\n"
    "                        without --record the passes are recorded in\n"
    "                        CAPTURE_PATH of conf.ini (~/.local/share/vorna3/captures);\n"
    "                        when the archive is busy or fails, the frames wait\n"
    "                        in the capture and go in when it is free again\n"
    "  With --frame-log and --hexdump, lines are printed as frames arrive. The run\n"
    "  ends when the stream ends (the server closes, the input ends, the device\n"
    "  goes away) or on SIGINT or SIGTERM; a frame cut off then is dropped. The\n"
    "  other outputs are printed and written after the end, for the last pass;\n"
    "  --tlm and --csv write next to its capture and need --record.\n"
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
    "be read, the connection could not be made, or a requested file or capture\n"
    "could not be written (or a pass could not be archived), 2 usage error.\n";

namespace {

// The whole of `text` as a number from `min` to `max`; nullopt else.
std::optional<int> WholeNumber(const std::string& text, int min, int max) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

}  // namespace

bool ParseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& out,
                        std::string& error) {
  // The live source, given once.
  const auto setLive = [&](DecodeOptions::Live live) {
    if (out.live != DecodeOptions::Live::None) {
      error = "only one live source at a time";
      return false;
    }
    out.live = live;
    return true;
  };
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
      const std::optional<int> k = WholeNumber(v, 1, std::numeric_limits<int>::max());
      if (!k) {
        error = "--sample: not a sample index (1 or more): " + v;
        return false;
      }
      out.sample = *k;
    } else if (a == "--history") {
      if (i + 1 >= args.size()) {
        error = "--history needs a channel number";
        return false;
      }
      const std::string& v = args[++i];
      out.history = WholeNumber(v, 0, kChannelSlots - 1);
      if (!out.history) {
        error = "--history: not a channel number (0 to 962): " + v;
        return false;
      }
    } else if (a == "--connect" || a == "--serial") {
      if (i + 1 >= args.size()) {
        error = a + (a == "--connect" ? " needs HOST:PORT" : " needs a device");
        return false;
      }
      if (!setLive(a == "--connect" ? DecodeOptions::Live::Server : DecodeOptions::Live::Serial))
        return false;
      out.liveTarget = args[++i];
    } else if (a == "-") {
      if (!setLive(DecodeOptions::Live::StandardInput)) return false;
    } else if (a == "--record") {
      if (i + 1 >= args.size()) {
        error = "--record needs a folder";
        return false;
      }
      out.recordDir = args[++i];
    } else if (a == "--reconnect") {
      out.reconnect = true;
    } else if (a == "--archive") {
      if (i + 1 >= args.size()) {
        error = "--archive needs a path";
        return false;
      }
      out.archive = args[++i];
    } else if (a == "--pass-gap") {
      if (i + 1 >= args.size()) {
        error = "--pass-gap needs a number of minutes";
        return false;
      }
      const std::string& v = args[++i];
      const std::optional<int> minutes = WholeNumber(v, kMinPassGapMinutes, kMaxPassGapMinutes);
      if (!minutes) {
        error = "--pass-gap: not a number of minutes (1 to 1440): " + v;
        return false;
      }
      out.passGapMinutes = *minutes;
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
  if (out.help) return true;
  const bool live = out.live != DecodeOptions::Live::None;
  if (live && !out.files.empty()) {
    error = "files and a live source cannot be given together";
    return false;
  }
  if (live && out.serverLog) {
    error = "--serverlog reads files; a live source is a KISS stream";
    return false;
  }
  if (!live && (!out.recordDir.empty() || out.reconnect || !out.archive.empty())) {
    error = std::string(out.reconnect          ? "--reconnect"
                        : !out.archive.empty() ? "--archive"
                                               : "--record") +
            " needs a live source (--connect, --serial or -)";
    return false;
  }
  if (!live && out.files.empty()) {
    error = "no input file";
    return false;
  }
  return true;
}

}  // namespace vorna3
