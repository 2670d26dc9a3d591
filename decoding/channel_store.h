// Per-channel sample histories and the table of reception-time texts they
// point into.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/channel_table.h"
#include "decoding/large_memory.h"

namespace vorna3 {

// Index of a reception-time text in a TimeTable; 0 is the empty text.
using TimeId = uint32_t;

// "YYYY-MM-DD hh:mm:ss" of `seconds` after 1970-01-01 00:00:00 UTC; writes
// 19 characters.
void FormatUtcSeconds(uint64_t seconds, char out[19]);

// Reception-time texts (up to 19 bytes each, 8-bit, never parsed), stored
// once and referred to by id from samples and frame records. Interning a text
// equal to the last one returns the same id, so a timestamp shared by many
// frames costs one entry. Times given as seconds since 1970 are turned into
// text only when it is first asked for: most are never shown.
class TimeTable {
 public:
  static constexpr size_t kMaxLength = 19;

  TimeTable();
  TimeId Intern(std::string_view text);  // text longer than 19 bytes is cut
  TimeId InternUtcSeconds(uint64_t seconds);
  // Room for `extra` more texts (never less than doubling the room).
  void Reserve(size_t extra);
  // The text of `id`. Not thread-safe: the first call for a time given in
  // seconds writes its text.
  std::string_view Text(TimeId id) const {
    Entry& e = entries_[id];
    if (e.length == kUnformatted) FormatEntry(e);
    return {e.chars, e.length};
  }
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    char chars[kMaxLength];  // the text, or the seconds while unformatted
    uint8_t length;
  };
  static constexpr uint8_t kUnformatted = 0xFF;
  static void FormatEntry(Entry& e);
  mutable LargeVector<Entry> entries_;
};

// Histories of the 963 channel slots, samples 1..1000 each. Reading a sample
// above a channel's count gives 0 and the empty time. Memory is taken per
// channel on its first sample, so an empty store is small and a reset cheap.
class ChannelStore {
 public:
  explicit ChannelStore(const TimeTable& times) : times_(&times) {}

  // Empties every channel (count 0, every slot reads 0 / empty time).
  void ResetChannels();

  // Appends a sample. A channel that already holds kMaxSamples keeps its
  // history unchanged and the call returns false (the sample is dropped).
  bool AppendSample(int channel, double value, TimeId time) {
    std::vector<Sample>& h = history_[channel];
    if (h.size() >= kMaxSamples) return false;
    if (h.capacity() == 0) h.reserve(kMaxSamples);
    h.push_back({value, time});
    return true;
  }

  int Count(int channel) const;
  bool IsFull(int channel) const { return history_[channel].size() >= kMaxSamples; }
  double Value(int channel, int k) const;  // k from 1
  TimeId TimeIdOf(int channel, int k) const;
  std::string_view Time(int channel, int k) const { return times_->Text(TimeIdOf(channel, k)); }

 private:
  struct Sample {
    double value;
    TimeId time;
  };
  const Sample* At(int channel, int k) const;

  const TimeTable* times_;
  std::array<std::vector<Sample>, kChannelSlots> history_;
};

}  // namespace vorna3
