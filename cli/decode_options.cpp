/*
 * Turns the argument list of vorna3-decode into a DecodeOptions and holds the help text that main
 * prints for --help. A table of option definitions maps each name either to a bool member it
 * switches on or to a setter that checks and stores the argument after it. ParseDecodeOptions
 * walks the arguments once: it looks each one up in that table, gathers everything else as input
 * files, and then checks which options need or exclude others. The first refused option or
 * combination stops the parse with a message in `error`, and `out` may then hold part of what was
 * read. --help skips the combination checks.
 */
#include "cli/decode_options.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "archive/pg_db.h"
#include "decoding/channel_table.h"

namespace vorna3 {

// Printed whole by main for --help. Some setter messages below spell out their ranges as text ("1
// to 1440", "0 to 962") beside the constants they check against, so a change to
// kMinPassGapMinutes, kMaxPassGapMinutes or kChannelSlots has to be carried into those texts by
// hand.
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
    "                        in the capture and go in when it is free again.\n"
    "                        With ARCHIVE_URL in conf.ini, or with PATH a URL\n"
    "                        postgresql://user@host/db (the passes then go into\n"
    "                        ARCHIVE_PATH of conf.ini first), the archive's frames\n"
    "                        are sent to that team archive beside, each once, as\n"
    "                        the station STATION of conf.ini (or --callsign); what\n"
    "                        the server cannot take waits in the station's archive\n"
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
    "  --limits FILE    apply the limits of FILE (limits.ini: one line per\n"
    "                   channel, N=red low,yellow low,yellow high,red high); a\n"
    "                   bad line is left out and said on standard error\n"
    "  --alarms         print each crossing of a limit as time;channel;value;level\n"
    "                   (level yellow, red, or nominal for a return), for every\n"
    "                   sample of the load in order, or as samples arrive live;\n"
    "                   needs --limits\n"
    "\n"
    "Forwarding live frames to telemetry collectors (Simple Downlink Share): each\n"
    "frame with the VORNA-3 signature is sent to every collector as an HTTP POST\n"
    "(noradID, source, timestamp, frame, locator, longitude, latitude, tncPort):\n"
    "  --forward URL    a collector (http or https; give it again for more)\n"
    "  --callsign CALL  the station's callsign (the requests' source)\n"
    "  --location LAT,LON  where the station is, in degrees\n"
    "  --norad ID       the satellite's catalogue number\n"
    "  --forward-dry-run  print each request (POST URL) instead of sending it\n"
    "  A collector that refuses a frame (4xx) is not asked again for it; one that\n"
    "  does not answer or fails (5xx) is tried again after pauses of up to an\n"
    "  hour. At the end of the run, up to 10 s are given to what still waits,\n"
    "  and \"forwarded N, waiting M, refused K\" goes to standard error.\n"
    "\n"
    "  --help           show this help\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 a file could not\n"
    "be read, the connection could not be made, or a requested file or capture\n"
    "could not be written (or a pass could not be archived), 2 usage error.\n";

namespace {

// The whole of `text` as a number from `min` to `max`; nullopt else.
std::optional<int> WholeNumber(const std::string& text, int min, int max) {
  int value = 0;
  // from_chars accepts a leading '-' but no '+' and no spaces. An empty text gives
  // invalid_argument and a value beyond int gives result_out_of_range; both end in nullopt.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // The ptr test refuses trailing text: for "12x", from_chars stops at 'x', so r.ptr is short of
  // the end and the result is nullopt. The bounds are inclusive: WholeNumber("0", 1, 5) is nullopt
  // and WholeNumber("5", 1, 5) is 5.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

// The live source, given once.
bool SetLive(DecodeOptions& out, DecodeOptions::Live live, std::string& error) {
  // Any second live source is refused, whatever the kinds: "--connect h:1 -" fails at the "-".
  if (out.live != DecodeOptions::Live::None) {
    error = "only one live source at a time";
    return false;
  }
  out.live = live;
  return true;
}

// Sets what an option with a value (or "-") stands for; false with `error`
// set when the value is refused.
using Setter = bool (*)(DecodeOptions& out, const std::string& value, std::string& error);

// One option of the command line.
struct OptionDef {
  // Compared with the whole argument, so "--sample=3" is not this option and ends as an unknown
  // option.
  std::string_view name;
  // What its value is, for "<name> needs <value>"; empty: it takes none.
  std::string_view value;
  // An option without a value that only switches something on sets `flag`;
  // any other sets its part through `set`.
  bool DecodeOptions::*flag = nullptr;
  // ParseDecodeOptions dereferences `set` whenever `flag` is null, so each entry needs one of the
  // two. An entry with a setter and an empty `value` (only "-") is called with an empty string.
  Setter set = nullptr;
};

// Capture-less lambdas convert to Setter. Given again, a flag stays true, --forward adds one more
// URL, a second live source is refused, and every other option keeps its last value.
const OptionDef kOptions[] = {
    {"--serverlog", {}, &DecodeOptions::serverLog},
    {"--frame-log", {}, &DecodeOptions::frameLog},
    {"--hexdump", {}, &DecodeOptions::hexDump},
    {"--census", {}, &DecodeOptions::census},
    {"--help", {}, &DecodeOptions::help},
    {"-h", {}, &DecodeOptions::help},
    {"--values", {}, &DecodeOptions::values},
    {"--tlm", {}, &DecodeOptions::tlm},
    {"--csv", {}, &DecodeOptions::csv},
    {"--reconnect", {}, &DecodeOptions::reconnect},
    {"--alarms", {}, &DecodeOptions::alarms},
    {"--forward-dry-run", {}, &DecodeOptions::forwardDryRun},
    {"--forward", "a collector's URL", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
         error = "--forward: not an http or https URL: " + v;
         return false;
       }
       out.forwardUrls.push_back(v);
       return true;
     }},
    {"--callsign", "a callsign", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       if (v.empty()) error = "--callsign needs a callsign";
       out.callsign = v;
       return !v.empty();
     }},
    {"--location", "LAT,LON", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       double lat = 0, lon = 0;
       // Both members are set together or not at all, which is why the forwarding check further
       // down only looks at latitude.
       if (!ParseLocation(v, lat, lon)) {
         error = "--location: not LAT,LON in degrees within ±90 and ±180: " + v;
         return false;
       }
       out.latitude = lat;
       out.longitude = lon;
       return true;
     }},
    {"--norad", "a catalogue number", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // A refused value also clears any earlier --norad, though the parse stops there anyway.
       out.noradId = WholeNumber(v, 1, 999999999);
       if (!out.noradId) error = "--norad: not a catalogue number: " + v;
       return out.noradId.has_value();
     }},
    {"--limits", "a limits file", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string&) {
       out.limitsFile = v;
       return true;
     }},
    {"--sample", "a sample index", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // The upper bound is int's maximum; the help says a larger index is pulled down to the
       // channel's sample count after the load.
       const std::optional<int> k = WholeNumber(v, 1, std::numeric_limits<int>::max());
       if (!k) error = "--sample: not a sample index (1 or more): " + v;
       out.sample = k.value_or(out.sample);
       return k.has_value();
     }},
    {"--history", "a channel number", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // The range follows kChannelSlots, so the last accepted channel is kChannelSlots - 1.
       out.history = WholeNumber(v, 0, kChannelSlots - 1);
       if (!out.history) error = "--history: not a channel number (0 to 962): " + v;
       return out.history.has_value();
     }},
    {"--connect", "HOST:PORT", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // Only stored here; FollowLive parses it with ParseServerTarget and reports a bad HOST:PORT
       // there with exit status 2.
       if (!SetLive(out, DecodeOptions::Live::Server, error)) return false;
       out.liveTarget = v;
       return true;
     }},
    {"--serial", "a device", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       if (!SetLive(out, DecodeOptions::Live::Serial, error)) return false;
       out.liveTarget = v;
       return true;
     }},
    {"-",
     {},
     nullptr,
     [](DecodeOptions& out, const std::string&, std::string& error) {
       // Reached for a bare "-", which takes no value; the length test in the parse loop keeps a
       // bare "-" from counting as an unknown option.
       return SetLive(out, DecodeOptions::Live::StandardInput, error);
     }},
    {"--record", "a folder", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string&) {
       out.recordDir = v;
       return true;
     }},
    {"--archive", "a path", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // An empty problem text means the URL is accepted, and a path that is not a PostgreSQL URL
       // is taken as is. The result is read from `error`, so this relies on `error` being empty
       // when the setter is called, as main's is.
       if (IsPostgresUrl(v)) error = PostgresUrlProblem(v);
       if (!error.empty()) error = "--archive: " + error;
       out.archive = v;
       return error.empty();
     }},
    {"--pass-gap", "a number of minutes", nullptr,
     [](DecodeOptions& out, const std::string& v, std::string& error) {
       // The bounds are inclusive; out.passGapMinutes keeps its previous value (the default) when
       // the text is refused.
       const std::optional<int> minutes = WholeNumber(v, kMinPassGapMinutes, kMaxPassGapMinutes);
       if (!minutes) error = "--pass-gap: not a number of minutes (1 to 1440): " + v;
       out.passGapMinutes = minutes.value_or(out.passGapMinutes);
       return minutes.has_value();
     }},
};

// A linear search over the table; the first entry with an equal name wins, so names must not
// repeat.
const OptionDef* FindOption(const std::string& name) {
  for (const OptionDef& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

bool ParseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& out,
                        std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const OptionDef* o = FindOption(a)) {
      // A flag never takes the next argument, so "--csv file.kss" leaves file.kss as an input.
      if (o->flag) {
        out.*(o->flag) = true;
        continue;
      }
      std::string value;
      // The next argument is taken whatever it is: "--limits --csv" sets limitsFile to "--csv"
      // instead of switching on --csv.
      if (!o->value.empty()) {
        if (i + 1 >= args.size()) {
          error = a + " needs " + std::string(o->value);
          return false;
        }
        value = args[++i];
      }
      if (!o->set(out, value, error)) return false;
    } else if (a == "--") {
      // Everything after "--" is a file, even "-" or names that start with '-'; files read before
      // it keep their place ahead of these.
      out.files.insert(out.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option: " + a;
      return false;
    } else {
      out.files.push_back(a);
    }
  }
  // --help succeeds even with contradictory options, e.g. "--help --alarms".
  if (out.help) return true;
  // Checked in this order, so only the first broken rule is reported.
  if (out.alarms && out.limitsFile.empty()) {
    error = "--alarms needs --limits FILE";
    return false;
  }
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
    // When several of these are given, the message names --reconnect first, then --archive, then
    // --record.
    error = std::string(out.reconnect          ? "--reconnect"
                        : !out.archive.empty() ? "--archive"
                                               : "--record") +
            " needs a live source (--connect, --serial or -)";
    return false;
  }
  // --forward-dry-run alone counts as forwarding, so it still needs a URL, callsign, location and
  // catalogue number; "--connect h:1 --forward-dry-run" stops at the next check.
  const bool forwarding = !out.forwardUrls.empty() || out.forwardDryRun;
  if (forwarding && !live) {
    error = "--forward forwards live frames: it needs a live source (--connect, --serial or -)";
    return false;
  }
  if (forwarding &&
      (out.forwardUrls.empty() || out.callsign.empty() || !out.latitude || !out.noradId)) {
    error = "forwarding needs --forward URL, --callsign, --location and --norad";
    return false;
  }
  // In file mode at least one file is required; in live mode files were refused above.
  if (!live && out.files.empty()) {
    error = "no input file";
    return false;
  }
  return true;
}

}  // namespace vorna3
