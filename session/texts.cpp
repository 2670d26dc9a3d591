/*
 * Turns the decoder's numbers into text when asked: frame log, frame-type, hex dump, census and
 * history lines are built as std::strings, mostly appended to a caller's string so a long listing
 * reuses one buffer, while the display's value fields become QStrings through the caller's
 * QLocale. Each Append form does the work and its returning form wraps it. Dates pass through
 * SplitUnixTime, so one range check covers both the date and the time of day.
 */
#include "session/texts.h"

#include <QDate>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "decoding/kiss_bytes.h"

namespace vorna3 {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

// ---- Small helpers ----

std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PlainHex(uint32_t value) {
  // Eight hex digits cover every uint32_t, so to_chars cannot run out of room here.
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void AppendDecimal(std::string& out, uint64_t value) {
  // Twenty digits hold the largest uint64_t, 18446744073709551615.
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// ---- Frame texts ----

namespace {

// Appends `value` left-aligned in a field of `width` characters.
void AppendPadded(std::string& out, uint64_t value, size_t width) {
  const size_t start = out.size();
  AppendDecimal(out, value);
  const size_t len = out.size() - start;
  if (len < width) out.append(width - len, ' ');
}

}  // namespace

void AppendFrameLogLine(std::string& out, const Decoder& d, size_t frame) {
  const FrameView f = d.Frame(frame);
  // A number wider than the field is written whole; padding is only added, never cut.
  AppendPadded(out, f.number, 4);
  out += " | ";
  out += d.Time(f.time).View();
  out += " | counter: ";
  AppendPadded(out, f.counter, 3);
  out += " | payload ID: ";
  AppendPadded(out, f.payload, 3);
  out += " | message ID: ";
  AppendPadded(out, f.message, 3);
  const PayloadDef* payload = FindPayload(f.payload);
  // The name is followed directly by the message ID in hex, so any spacing between them comes from
  // the name text itself.
  out += payload ? payload->logName : kUnknownLogName;
  out += PlainHex(f.message);
}

std::string FrameLogLine(const Decoder& d, size_t frame) {
  std::string out;
  AppendFrameLogLine(out, d, frame);
  return out;
}

std::string ChannelCaption(const ChannelDef& channel) {
  std::string caption(channel.name);
  if (!channel.unit.empty()) {
    caption += " (";
    caption += channel.unit;
    caption += ')';
  }
  return caption;
}

std::string CensusLine(const CensusEntry& entry) {
  const ChannelDef* def = FindChannel(entry.channel);
  // A channel missing from the table still gets a line, with an empty name between the bars.
  return std::to_string(entry.channel) + " | " + std::string(def ? def->name : "") + " | " +
         std::to_string(entry.count);
}

std::string FrameTypeLine(const Decoder& d, size_t entry) {
  const TypeListEntry e = d.TypeListAt(entry);
  // Census entries share the frame-type list with frame entries and are formatted the same way as
  // Census() output.
  if (e.census) return CensusLine(*e.census);
  const FrameView f = d.Frame(e.frame);
  const PayloadDef* payload = FindPayload(f.payload);
  if (payload) return std::string(payload->typeText) + PlainHex(f.message);
  // An unknown payload shows its own ID in hex ahead of the unknown text, e.g. payload 0x63 with
  // message 1 gives "63" + text + "1".
  return PlainHex(f.payload) + std::string(kUnknownTypeText) + PlainHex(f.message);
}

size_t HexLineMaxLength(const Decoder& d, size_t line) {
  // The size includes the command byte and any escape bytes, both of which AppendHexLine drops, so
  // the real line is never longer.
  return d.HexLineBytes(line).size() * 3;
}

void AppendHexLine(std::string& out, const Decoder& d, size_t line) {
  const std::span<const uint8_t> raw = d.HexLineBytes(line);
  // An empty frame appends nothing, so TakeKissByte is never called on an empty range.
  if (raw.empty()) return;
  const uint8_t* p = raw.data();
  const uint8_t* const end = p + raw.size();
  // TakeKissByte advances p past one byte, undoing an escape when there is one, so the loop below
  // moves on by one or more raw bytes per output byte.
  TakeKissByte(p, end);  // the command byte is left out
  // Three characters per byte at most (escapes make fewer bytes): written in
  // place, then the string is cut to what was written.
  const size_t start = out.size();
  out.resize(start + 3 * static_cast<size_t>(end - p));
  char* w = out.data() + start;
  while (p < end) {
    const uint8_t c = TakeKissByte(p, end);
    w[0] = kHexDigits[c >> 4];
    w[1] = kHexDigits[c & 15];
    w[2] = ' ';
    w += 3;
  }
  // Cuts off the room reserved for bytes that escapes merged, leaving every line ending in a
  // single space.
  out.resize(static_cast<size_t>(w - out.data()));
}

std::string HexLine(const Decoder& d, size_t line) {
  std::string out;
  AppendHexLine(out, d, line);
  return out;
}

void AppendHistoryLine(std::string& out, const ChannelStore& store, int channel, int k) {
  AppendDecimal(out, static_cast<uint64_t>(k));
  out += ';';
  out += store.Time(channel, k).View();
  out += ';';
  char num[32];
  // std::to_chars without a format writes the shortest text that reads back to the same double; 32
  // characters suffice for any double.
  const auto r = std::to_chars(num, num + sizeof num, store.Value(channel, k));
  out.append(num, r.ptr);
}

// ---- Value texts of the display ----

namespace {

struct StateWord {
  int code;
  const char* word;
};
constexpr StateWord kStateWords[] = {{0, "OFF"},   {1, "ON"},     {2, "OFF-OC"},
                                     {5, "ON-OC"}, {8, "OFF-TA"}, {15, "OFF-UNK"}};

// The locale's long time format without its time-zone field.
QString TimeWithSeconds(const QLocale& locale) {
  // Quoted literal text in the format may contain 't'; the quote flag keeps those letters, and the
  // quote marks themselves are copied so literals stay quoted.
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  // Trimming removes the space that stood before the dropped zone field.
  return out.trimmed();
}

}  // namespace

std::string UptimeText(double seconds) {
  // The negated test also rejects NaN and infinity, and the bound keeps the day count inside long
  // long.
  if (!(std::fabs(seconds) < 1e15)) return {};  // no count of days to show
  // Worked example: 93784 s gives 1 day, 7384 s left, 2 hours, 184 s left, 3 minutes, 4 s, so "1d
  // 02:03:04".
  const double days = std::floor(seconds / 86400);
  // For negative input floor rounds days down, so the rest stays from 0 to 86400: -1 s gives "-1d
  // 23:59:59".
  double rest = seconds - days * 86400;
  const double hours = std::floor(rest / 3600);
  rest -= hours * 3600;
  const double minutes = std::floor(rest / 60);
  rest -= minutes * 60;
  const double secs = std::nearbyint(rest);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lldd %02d:%02d:%02d", static_cast<long long>(days),
                static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(secs));
  return buf;
}

QString FormatUptime(double seconds) {
  return QString::fromLatin1(UptimeText(seconds));
}

bool SplitUnixTime(double seconds, int64_t& day, int& secondOfDay) {
  constexpr double kMin = -59011459200.0, kMax = 253402300799.0;  // years 100..9999
  if (!(seconds >= kMin && seconds <= kMax)) return false;
  const int64_t secs = static_cast<int64_t>(std::nearbyint(seconds));
  // Division here rounds toward negative infinity: -1 gives day -1 and secondOfDay 86399, and
  // -86400 gives day -1 and secondOfDay 0.
  day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  secondOfDay = static_cast<int>(secs - day * 86400);
  return true;
}

QString DateText(int64_t day, const QLocale& locale) {
  return locale.toString(QDate(1970, 1, 1).addDays(day), QLocale::ShortFormat);
}

QString TimeOfDayText(int secondOfDay, const QLocale& locale) {
  return locale.toString(QTime(0, 0).addSecs(secondOfDay), TimeWithSeconds(locale));
}

QString UnixToDate(double seconds, const QLocale& locale) {
  int64_t day;
  int secondOfDay;
  if (!SplitUnixTime(seconds, day, secondOfDay)) return {};
  const QString date = DateText(day, locale);
  // Any value that rounds to a whole day shows the date only, without a time.
  if (secondOfDay == 0) return date;  // midnight: the date alone
  return date + u' ' + TimeOfDayText(secondOfDay, locale);
}

QString FormatValue(DisplayKind kind, double value, const QLocale& locale) {
  switch (kind) {
    case DisplayKind::TwoDecimals: {
      QString text = locale.toString(value, 'f', 2);
      // A value that rounds to zero shows no minus sign.
      if (text.startsWith(locale.negativeSign()) && std::fabs(value) < 0.005)
        text.remove(0, locale.negativeSign().size());
      return text;
    }
    case DisplayKind::StateWord:
      for (const StateWord& s : kStateWords)
        if (value == s.code) return QString::fromLatin1(s.word);
      // A code outside the table shows as its number.
      return QString::number(static_cast<qint64>(std::nearbyint(value)));
    case DisplayKind::Integer:
      return QString::number(static_cast<qint64>(std::nearbyint(value)));
    case DisplayKind::Uptime:
      return FormatUptime(value);
    case DisplayKind::DateTime:
      return UnixToDate(value, locale);
  }
  // Reached only for a DisplayKind value outside the enumerators; gives an empty text.
  return {};
}

}  // namespace vorna3
