// Every text made from decoded data: frame log, frame-type, hex dump and
// census lines, channel histories, and the value texts of the display.
// Frame texts are made when they are shown, printed or written; the decoder
// keeps only numbers.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoding/channel_table.h"
#include "decoding/decoder.h"

namespace vorna3 {

// ---- Small helpers ----

// A text of the core (8-bit, Latin-1) as a QString.
inline QString Latin1(std::string_view s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
// Appends spaces until `text` is `width` long; never cuts a longer text.
std::string PadRight(std::string_view text, size_t width);
// Uppercase hex without leading zeros ("F0", "1", "0").
std::string PlainHex(uint32_t value);
// Appends the decimal form of `value` (faster than std::to_string for the
// frame log's many small numbers).
void AppendDecimal(std::string& out, uint64_t value);

// ---- Frame texts ----

// Frame `frame`'s frame log line, e.g.
//   "12   | 2018-01-19 12:34:56 | counter: 5   | payload ID: 46  | message ID: 240 EPS F0"
void AppendFrameLogLine(std::string& out, const Decoder& d, size_t frame);
std::string FrameLogLine(const Decoder& d, size_t frame);
// Entry `entry` of the frame-type list ("EPS F0", "63 = unknown 1"), or its
// census line.
std::string FrameTypeLine(const Decoder& d, size_t entry);
// Hex dump line `line`: every byte of its frame after the command byte, as
// "XX " each, escapes undone.
void AppendHexLine(std::string& out, const Decoder& d, size_t line);
std::string HexLine(const Decoder& d, size_t line);
// An upper bound of hex dump line `line`'s length, without making it.
size_t HexLineMaxLength(const Decoder& d, size_t line);
// A channel's name, then its unit in brackets when it has one:
// "Bus Voltage (V)", "Uptime".
std::string ChannelCaption(const ChannelDef& channel);
// "channel | name | count".
std::string CensusLine(const CensusEntry& entry);
// Sample k of a channel's history as "k;time;value" (the value in the
// shortest form that reads back exactly).
void AppendHistoryLine(std::string& out, const ChannelStore& store, int channel, int k);

// ---- Value texts of the display ----

// "1d 02:03:04": days, then hours, minutes and seconds with two digits.
QString FormatUptime(double seconds);
std::string UptimeText(double seconds);  // the same text, for files
// 1970-01-01 00:00:00 UTC plus `seconds`, in the locale's short date and its
// time with seconds; the date alone at exact midnight. Empty when the instant
// cannot be represented.
QString UnixToDate(double seconds, const QLocale& locale);
// The two halves of UnixToDate: the short date of day `day` after
// 1970-01-01, and the time of day with seconds, without a time zone.
QString DateText(int64_t day, const QLocale& locale);
QString TimeOfDayText(int secondOfDay, const QLocale& locale);
// Splits seconds since 1970 into whole days and the second of that day.
// False outside the years 100..9999, which a date cannot hold.
bool SplitUnixTime(double seconds, int64_t& day, int& secondOfDay);
// A value as the field of a channel of kind `kind` shows it.
QString FormatValue(DisplayKind kind, double value, const QLocale& locale);

}  // namespace vorna3
