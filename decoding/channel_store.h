// Per-channel sample histories.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "decoding/channel_table.h"
#include "decoding/time_table.h"

namespace vorna3 {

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
  bool AppendSample(int channel, double value, TimeRef time) {
    std::vector<Sample>& h = history_[channel];
    if (h.size() >= kMaxSamples) return false;
    if (h.capacity() == 0) h.reserve(kMaxSamples);
    h.push_back({value, time});
    return true;
  }

  int Count(int channel) const;
  bool IsFull(int channel) const { return history_[channel].size() >= kMaxSamples; }
  double Value(int channel, int k) const;  // k from 1
  TimeRef TimeOf(int channel, int k) const;
  TimeText Time(int channel, int k) const { return times_->Text(TimeOf(channel, k)); }

 private:
  struct Sample {
    double value;
    TimeRef time;
  };
  const Sample* At(int channel, int k) const;

  const TimeTable* times_;
  std::array<std::vector<Sample>, kChannelSlots> history_;
};

}  // namespace vorna3
