// vorna3-archive violations: the spans in which a channel's archived values
// were beyond its limits.
#include <QFile>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "archive/archive_time.h"
#include "cli/archive_commands.h"
#include "session/limits.h"

namespace vorna3 {

namespace {

// One run of out-of-limit samples of one channel within one pass, as printed by Violations.
struct Span {
  UtcMillis start = 0, end = 0;
  int channel = 0;
  double worst = 0;
  // Starts below any value Beyond can give, so the first sample of a span always sets worst.
  double distance = -1;  // how far `worst` lies beyond the nominal range
  Level level = Level::Nominal;
};

// How far `v` lies outside the channel's nominal range (its yellow limits,
// or its red ones where it has no yellow).
double Beyond(const ChannelLimits& l, double v) {
  // Each side falls back to red on its own. With yellowLow 10, no yellowHigh and redHigh 50, a
  // value of 60 gives 10 and a value of 5 gives 5. A value inside the range gives 0.
  const std::optional<double> low = l.yellowLow ? l.yellowLow : l.redLow;
  const std::optional<double> high = l.yellowHigh ? l.yellowHigh : l.redHigh;
  double d = 0;
  if (low && v < *low) d = *low - v;
  if (high && v > *high) d = std::max(d, v - *high);
  return d;
}

}  // namespace

// Reads the limits, then the passes, then each limited channel's samples in turn, opening and
// closing spans as it goes. It sorts the spans at the end and writes them in one block.
int Violations(Archive& archive, const ArchiveCommand& cmd) {
  const std::string path = cmd.limitsFile.value_or(UserConfigDir() + "/limits.ini");
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vorna3-archive: cannot read %s: %s\n", path.c_str(),
                 file.errorString().toUtf8().constData());
    return 1;
  }
  const QByteArray text = file.readAll();
  const LimitsFile limits = ParseLimits({text.constData(), static_cast<size_t>(text.size())});
  // Problems in the limits file are reported, but the run goes on with the limits that were read.
  for (const LimitProblem& p : limits.problems)
    std::fprintf(stderr, "vorna3-archive: %s\n", LimitProblemText(path, p).c_str());

  // A span ends with its pass.
  std::vector<PassInfo> passes;
  if (ArchiveStatus st = archive.Passes(passes); !st.ok()) {
    std::fprintf(stderr, "vorna3-archive: %s\n", st.message.c_str());
    return 1;
  }
  // Gives the number of passes that start at or before t, so samples of one pass share a number.
  // With passes starting at 100 and 500, t = 300 gives 1, t = 600 gives 2 and t = 50 gives 0.
  const auto passOf = [&](UtcMillis t) {
    return std::upper_bound(passes.begin(), passes.end(), t,
                            [](UtcMillis x, const PassInfo& p) { return x < p.start; }) -
           passes.begin();
  };

  // --to is excluded, so the default end is one past kLatestTime, which keeps samples at the
  // latest time.
  const TimeSpan span{cmd.from.value_or(kEarliestTime), cmd.to.value_or(kLatestTime + 1)};
  std::vector<Span> spans;
  for (const ChannelDef& c : kChannelTable) {
    const ChannelLimits* l = limits.table.Of(c.number);
    if (!l) continue;
    std::optional<Span> open;
    std::ptrdiff_t openPass = -1;
    const auto close = [&] {
      if (open) spans.push_back(*open);
      open.reset();
    };
    const ArchiveStatus st =
        archive.Samples(c.number, span, [&](std::span<const TrendSample> samples) {
          for (const TrendSample& s : samples) {
            const Level level = l->Of(s.value);
            // A change of pass closes the open span first, so a violation going on in the next
            // pass starts a new span.
            if (open && passOf(s.time) != openPass) close();
            if (level == Level::Nominal) {
              close();
              continue;
            }
            if (!open) {
              open = Span{s.time, s.time, c.number};
              openPass = passOf(s.time);
            }
            open->end = s.time;
            // The span's level is the highest of its samples' levels in Level's order.
            open->level = std::max(open->level, level);
            if (const double d = Beyond(*l, s.value); d > open->distance) {
              open->distance = d;
              open->worst = s.value;
            }
          }
          return true;
        });
    if (!st.ok()) {
      std::fprintf(stderr, "vorna3-archive: %s\n", st.message.c_str());
      return 1;
    }
    // Closes a span still open after the channel's last sample.
    close();
  }
  // Spans are gathered channel by channel; sorting by start, then by channel number, gives oldest
  // first.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.channel < b.channel;
  });
  std::string out;
  for (const Span& s : spans) {
    AppendUtcMillis(out, s.start);
    out += ';';
    AppendUtcMillis(out, s.end);
    out += ';' + std::to_string(s.channel) + ';';
    char num[32];
    // to_chars without a precision writes the shortest form that reads back to the same double.
    out.append(num, std::to_chars(num, num + sizeof num, s.worst).ptr);
    out += ';';
    out += LevelName(s.level);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace vorna3
