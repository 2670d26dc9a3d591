/*
 * Turns the command line of vorna3-archive into an ArchiveCommand and checks each value as it is
 * read. ParseArchiveCommand walks the arguments once. --help and --archive are taken anywhere. The
 * first plain word picks the command. Every other option is accepted only after the command that
 * owns it, and later plain words become import files or the trend's channel. WholeNumber and
 * ChannelNumber check numbers, and CommandName gives the command's word for messages. After the
 * loop, the checks that need the whole line run: a missing command, file, channel or collector,
 * and --from not before --to. They are skipped when help was asked for.
 */
#include "cli/archive_options.h"

#include <charconv>

#include "archive/archive_time.h"
#include "archive/pg_db.h"
#include "archive/telemetry_values.h"
#include "decoding/channel_table.h"
#include "settings/settings.h"

namespace vorna3 {

// The ranges this text states for --buckets and for the times must match what the parser below
// checks; kMaxBuckets is the 1000000 given here.
const char* const kArchiveUsage =
    "Usage: vorna3-archive [--archive PATH] import [--serverlog] FILE...\n"
    "       vorna3-archive [--archive PATH] passes\n"
    "       vorna3-archive [--archive PATH] trend CHANNEL [--from TIME] [--to TIME] [--buckets N]\n"
    "       vorna3-archive [--archive PATH] export [--from TIME] [--to TIME] [--channels N,N,...]\n"
    "       vorna3-archive [--archive PATH] check\n"
    "       vorna3-archive [--archive PATH] status\n"
    "       vorna3-archive [--archive PATH] send\n"
    "       vorna3-archive [--archive PATH] forward [--from TIME] [--to TIME] --forward URL...\n"
    "                      [--callsign CALL] [--location LAT,LON] [--norad ID] "
    "[--forward-dry-run]\n"
    "       vorna3-archive [--archive PATH] violations [--from TIME] [--to TIME] [--limits FILE]\n"
    "Keeps every VORNA-3 frame ever imported or received live in the mission\n"
    "archive, and prints its passes and a channel's trend over the whole mission.\n"
    "\n"
    "  import      decode each FILE as \"Open Kissfile\" of that file alone would\n"
    "              (with --serverlog: as \"Open Serverlog\") and archive every frame;\n"
    "              prints FILE: frames, telemetry frames, new, already archived and\n"
    "              estimated times. A frame archived before (equal bytes, less than\n"
    "              60 s apart) is not added again. A frame without a reception time\n"
    "              gets the file's modification time, marked as estimated. An import\n"
    "              that was stopped is completed by importing the file again.\n"
    "  passes      one line per pass, oldest first:\n"
    "              start;end;frames;telemetry frames;sources\n"
    "  trend       every sample of CHANNEL (as --history numbers them, e.g. 197) in\n"
    "              time order as time;value; with --buckets N, the span cut into N\n"
    "              equal spans, one line per span that holds samples:\n"
    "              start;end;count;min;max;mean\n"
    "  export      a CSV file on standard output: time;<channel>;... and one row per\n"
    "              telemetry frame that carries one of the channels (default all),\n"
    "              empty cells where it does not carry a channel\n"
    "  check       the database's integrity check and the archive's own rules;\n"
    "              prints what is wrong, if anything\n"
    "  status      the station's archive at a glance (passes, frames, sources, time\n"
    "              span, size) and how many of its frames wait for the team archive\n"
    "  send        sends the station's archive's frames that the team archive does\n"
    "              not have yet (each frame once, whatever was sent before)\n"
    "  forward     send the archived frames that carry the VORNA-3 signature to\n"
    "              telemetry collectors (Simple Downlink Share, an HTTP POST each),\n"
    "              e.g. those received while offline or imported from files; the\n"
    "              station is STATION, LOCATION and NORAD_ID of conf.ini unless\n"
    "              --callsign, --location and --norad are given. Ends when every\n"
    "              frame was taken or refused, or when the collectors have not\n"
    "              answered for a minute; \"forwarded N, waiting M, refused K\"\n"
    "              goes to standard error (exit 1 while frames still wait)\n"
    "  violations  the spans in which archived values were beyond their limits,\n"
    "              one line each, oldest first:\n"
    "              start;end;channel;worst value;level (yellow or red); a span ends\n"
    "              with the first sample back within the limits or with its pass\n"
    "\n"
    "  --archive PATH  the archive (default: ARCHIVE_PATH in conf.ini, else\n"
    "                  $XDG_DATA_HOME/vorna3/archive.sqlite, i.e.\n"
    "                  ~/.local/share/vorna3/archive.sqlite); made by the first import.\n"
    "                  A URL postgresql://user@host:5432/db?sslmode=require names a\n"
    "                  team archive on a PostgreSQL server (made on first use): the\n"
    "                  commands work on it, and status and send take it as the team\n"
    "                  archive of the station's archive (default ARCHIVE_URL). The\n"
    "                  password is never in the URL: PostgreSQL reads it from\n"
    "                  ~/.pgpass (PGPASSFILE, a service file or PGPASSWORD)\n"
    "  --from TIME     from TIME on (included; default: the first sample)\n"
    "  --to TIME       up to TIME (excluded; default: just after the last sample)\n"
    "  --buckets N     N spans (1 to 1000000)\n"
    "  --channels LIST the channels to export, by number, separated by commas\n"
    "  --forward URL   a collector (http or https; give it again for more)\n"
    "  --forward-dry-run  print each request (POST URL) instead of sending it\n"
    "  --limits FILE   the limits (default: limits.ini beside the user's conf.ini)\n"
    "  --help          show this help\n"
    "\n"
    "Times are UTC, written as 2026-12-13T04:27:53.000Z and read in that form or\n"
    "as 2026-12-13T04:27:53Z or 2026-12-13 (midnight). Values are written with a\n"
    "point as decimal mark, in the shortest form that reads back exactly. Passes\n"
    "are cut with PASS_GAP_MINUTES from conf.ini (15); a team archive's with the\n"
    "gap it was made with.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 a file or the\n"
    "archive could not be read or written (or check found it unsound, or send\n"
    "could not reach the team archive), 2 usage error.\n";

namespace {

// from_chars must consume the whole text, so "12x" fails at the 'x'. An empty text fails with
// invalid_argument, a leading '+' or space is refused, and a number beyond int gives
// result_out_of_range. A minus sign is read, and the min/max test then decides.
std::optional<int> WholeNumber(const std::string& text, int min, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// A channel the trend and export can give: one the payload tables decode.
std::optional<int> ChannelNumber(const std::string& text) {
  // The slot range is checked first, so FindChannel only ever sees numbers from 0 to kChannelSlots
  // - 1. A number must also have both a channel definition and a source to count.
  const std::optional<int> n = WholeNumber(text, 0, kChannelSlots - 1);
  if (!n || !FindChannel(*n) || !FindChannelSource(*n)) return std::nullopt;
  return n;
}

// Gives the command's word for error messages; for None it gives an empty string.
const char* CommandName(ArchiveCommand::Kind k) {
  switch (k) {
    case ArchiveCommand::Kind::Import:
      return "import";
    case ArchiveCommand::Kind::Passes:
      return "passes";
    case ArchiveCommand::Kind::Trend:
      return "trend";
    case ArchiveCommand::Kind::Export:
      return "export";
    case ArchiveCommand::Kind::Check:
      return "check";
    case ArchiveCommand::Kind::Status:
      return "status";
    case ArchiveCommand::Kind::Send:
      return "send";
    case ArchiveCommand::Kind::Forward:
      return "forward";
    case ArchiveCommand::Kind::Violations:
      return "violations";
    case ArchiveCommand::Kind::None:
      break;
  }
  return "";
}

}  // namespace

// Fields of out are only ever set, never cleared, so anything out held before stays wherever an
// option is not given. Repeated options keep the last value, except --forward and --channels,
// which append.
bool ParseArchiveCommand(const std::vector<std::string>& args, ArchiveCommand& out,
                         std::string& error) {
  using Kind = ArchiveCommand::Kind;
  // The first plain word after trend is its channel; a second one falls through to the "takes no
  // argument" error.
  bool channelGiven = false;
  // Once set, every later word is a file, even "--help" or one starting with '-'. It is only ever
  // set under import.
  bool filesOnly = false;  // after "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the current option's value and advances i, so the loop does not
    // read it again. At the end of the arguments it gives an error such as "--from needs a time".
    const auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    // The message depends on whether a command was seen. "trend --serverlog" gives "--serverlog is
    // not an option of trend", while "--buckets 5 trend" gives "--buckets comes after a command".
    const auto only = [&](std::initializer_list<Kind> kinds) {
      for (const Kind k : kinds)
        if (out.kind == k) return true;
      error = out.kind == Kind::None ? a + " comes after a command"
                                     : a + " is not an option of " + CommandName(out.kind);
      return false;
    };
    if (filesOnly) {
      out.files.push_back(a);
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--archive") {
      const std::string* v = value("a path");
      if (!v) return false;
      // Only a PostgreSQL URL is checked here; any other text is taken as a path without a check.
      if (IsPostgresUrl(*v))
        if (const std::string why = PostgresUrlProblem(*v); !why.empty()) {
          error = "--archive: " + why;
          return false;
        }
      out.archive = *v;
    } else if (a == "--serverlog") {
      if (!only({Kind::Import})) return false;
      out.serverLog = true;
    } else if (a == "--from" || a == "--to") {
      // The two times are checked against each other only after the loop, so their order on the
      // line does not matter.
      if (!only({Kind::Trend, Kind::Export, Kind::Forward, Kind::Violations})) return false;
      const std::string* v = value("a time");
      if (!v) return false;
      const std::optional<UtcMillis> t = ParseUtcTime(*v);
      if (!t) {
        error =
            a +
            ": not a time (2026-12-13, 2026-12-13T04:27:53Z or 2026-12-13T04:27:53.000Z): " + *v;
        return false;
      }
      (a == "--from" ? out.from : out.to) = t;
    } else if (a == "--buckets") {
      if (!only({Kind::Trend})) return false;
      const std::string* v = value("a number of spans");
      if (!v) return false;
      // On a bad value, out.buckets is left empty as well as the error being set.
      out.buckets = WholeNumber(*v, 1, kMaxBuckets);
      if (!out.buckets) {
        error = "--buckets: not a number of spans (1 to 1000000): " + *v;
        return false;
      }
    } else if (a == "--channels") {
      if (!only({Kind::Export})) return false;
      const std::string* v = value("channel numbers");
      if (!v) return false;
      // Splits the list at commas. "197,3" adds 197 and then 3. A trailing or doubled comma gives
      // an empty item, which WholeNumber refuses. A second --channels appends to the first.
      size_t at = 0;
      for (;;) {
        const size_t comma = v->find(',', at);
        // When no comma is left, comma is npos and substr takes the rest of the text.
        const std::string item = v->substr(at, comma == std::string::npos ? comma : comma - at);
        const std::optional<int> c = ChannelNumber(item);
        if (!c) {
          error = "--channels: not a channel: " + item;
          return false;
        }
        out.channels.push_back(*c);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (a == "--forward" || a == "--callsign" || a == "--location" || a == "--norad") {
      if (!only({Kind::Forward})) return false;
      const std::string* v = value(a == "--forward" ? "a collector's URL" : "a value");
      if (!v) return false;
      if (a == "--forward") {
        // rfind with position 0 can only match at the start, so this is a prefix test for the two
        // schemes.
        if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0) {
          error = "--forward: not an http or https URL: " + *v;
          return false;
        }
        out.forwardUrls.push_back(*v);
      } else if (a == "--callsign") {
        out.callsign = *v;
      } else if (a == "--location") {
        double lat = 0, lon = 0;
        // lat and lon reach out only when ParseLocation accepts the text, so latitude and
        // longitude are either both set or both left as they were.
        if (!ParseLocation(*v, lat, lon)) {
          error = "--location: not LAT,LON in degrees within ±90 and ±180: " + *v;
          return false;
        }
        out.latitude = lat;
        out.longitude = lon;
      } else {
        // Catalogue numbers from 1 to 999999999 are accepted.
        out.noradId = WholeNumber(*v, 1, 999999999);
        if (!out.noradId) {
          error = "--norad: not a catalogue number: " + *v;
          return false;
        }
      }
    } else if (a == "--forward-dry-run") {
      if (!only({Kind::Forward})) return false;
      out.dryRun = true;
    } else if (a == "--limits") {
      if (!only({Kind::Violations})) return false;
      const std::string* v = value("a limits file");
      if (!v) return false;
      out.limitsFile = *v;
    } else if (a == "--" && out.kind == Kind::Import) {
      filesOnly = true;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option: " + a;
      return false;
    } else if (out.kind == Kind::None) {
      if (a == "import") {
        out.kind = Kind::Import;
      } else if (a == "passes") {
        out.kind = Kind::Passes;
      } else if (a == "trend") {
        out.kind = Kind::Trend;
      } else if (a == "export") {
        out.kind = Kind::Export;
      } else if (a == "check") {
        out.kind = Kind::Check;
      } else if (a == "status") {
        out.kind = Kind::Status;
      } else if (a == "send") {
        out.kind = Kind::Send;
      } else if (a == "forward") {
        out.kind = Kind::Forward;
      } else if (a == "violations") {
        out.kind = Kind::Violations;
      } else {
        error = "unknown command: " + a;
        return false;
      }
    } else if (out.kind == Kind::Import) {
      out.files.push_back(a);
    } else if (out.kind == Kind::Trend && !channelGiven) {
      const std::optional<int> c = ChannelNumber(a);
      if (!c) {
        error = "trend: not a channel: " + a;
        return false;
      }
      out.channel = *c;
      channelGiven = true;
    } else {
      error = std::string(CommandName(out.kind)) + " takes no argument " + a;
      return false;
    }
  }
  // Help returns success without the whole-line checks, even with no command. Errors found during
  // the loop still returned false before this point.
  if (out.help) return true;
  if (out.kind == Kind::None) {
    error = "no command given";
    return false;
  }
  if (out.kind == Kind::Import && out.files.empty()) {
    error = "import needs a file";
    return false;
  }
  if (out.kind == Kind::Trend && !channelGiven) {
    error = "trend needs a channel number";
    return false;
  }
  if (out.kind == Kind::Forward && out.forwardUrls.empty()) {
    error = "forward needs --forward URL";
    return false;
  }
  // --to is excluded, so equal times would give an empty span. --from 2026-12-13 --to 2026-12-13
  // is therefore refused along with a reversed pair.
  if (out.from && out.to && *out.from >= *out.to) {
    error = "--from must come before --to";
    return false;
  }
  return true;
}

}  // namespace vorna3
