// Reception times: the texts that timestamp frames and server log lines
// give, kept once and referred to by frames and samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoding/large_memory.h"

namespace vorna3 {

// "YYYY-MM-DD hh:mm:ss" of `seconds` after 1970-01-01 00:00:00 UTC; writes
// 19 characters (a year past 9999 shows as 9999).
void FormatUtcSeconds(uint64_t seconds, char out[19]);

// The seconds that FormatUtcSeconds writes as exactly `text`, for a valid
// "YYYY-MM-DD hh:mm:ss" from 1970 on; nullopt for any other text (another
// form, a day or second that does not exist), which is kept as text.
std::optional<uint64_t> UtcSecondsOfText(std::string_view text);

// A reception time as frames and samples keep it: either a text interned in
// a TimeTable, or whole seconds since 1970 (of a millisecond timestamp frame,
// or of a text in the form they are shown in), which are turned into text
// only when shown (most never are).
// The default is the empty text.
class TimeRef {
 public:
  constexpr TimeRef() = default;
  static constexpr TimeRef Text(uint32_t id) { return TimeRef(kTextBit | id); }
  static constexpr TimeRef Seconds(uint64_t seconds) { return TimeRef(seconds & ~kTextBit); }

  bool IsText() const { return (bits_ & kTextBit) != 0; }
  uint32_t TextId() const { return static_cast<uint32_t>(bits_); }
  uint64_t Seconds() const { return bits_; }
  bool operator==(const TimeRef&) const = default;

 private:
  static constexpr uint64_t kTextBit = uint64_t{1} << 63;
  constexpr explicit TimeRef(uint64_t bits) : bits_(bits) {}
  uint64_t bits_ = kTextBit;  // text 0, the empty text
};

// A reception time's text, up to 19 bytes, held by value.
struct TimeText {
  static constexpr size_t kMaxLength = 19;
  char chars[kMaxLength];
  uint8_t length = 0;
  std::string_view View() const { return {chars, length}; }
  std::string String() const { return std::string(View()); }
};

// Reception-time texts (up to 19 bytes each, 8-bit, never parsed), stored
// once: interning a text equal to the last one returns the same reference,
// so a timestamp shared by many frames costs one entry.
class TimeTable {
 public:
  static constexpr size_t kMaxLength = TimeText::kMaxLength;

  TimeTable();
  TimeRef Intern(std::string_view text);  // a text longer than 19 bytes is cut
  // A timestamp text: kept as its seconds when it is in the form they are
  // shown in (UtcSecondsOfText), which gives back the same text, else interned.
  TimeRef FromText(std::string_view text);
  // The text of `time`. Not thread-safe: the date of the last day asked for
  // is kept, as neighbouring frames share it.
  TimeText Text(TimeRef time) const;
  size_t Size() const { return texts_.size(); }

 private:
  ChunkedVector<TimeText> texts_;  // zero-padded, so that equal texts compare whole
  mutable uint64_t lastDay_ = UINT64_MAX;
  mutable char lastDate_[11] = {};     // "YYYY-MM-DD "
  uint64_t minuteStart_ = UINT64_MAX;  // the last minute FromText read whole
  char minute_[17] = {};               // "YYYY-MM-DD hh:mm:" of it
};

}  // namespace vorna3
