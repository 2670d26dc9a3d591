#include "decoding/channel_store.h"

#include <algorithm>
#include <cstring>

namespace vorna3 {

TimeTable::TimeTable() {
  entries_.push_back(Entry{{}, 0});
}

TimeId TimeTable::Intern(std::string_view text) {
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength);
  // Entries are zero-padded, so the comparison can take all 19 bytes: a
  // fixed-size compare the compiler does inline.
  Entry e{{}, static_cast<uint8_t>(text.size())};
  std::memcpy(e.chars, text.data(), text.size());
  const Entry& last = entries_.back();
  if (last.length == e.length && std::memcmp(last.chars, e.chars, kMaxLength) == 0)
    return static_cast<TimeId>(entries_.size() - 1);
  if (text.empty()) return 0;
  entries_.push_back(e);
  return static_cast<TimeId>(entries_.size() - 1);
}

void TimeTable::Reserve(size_t extra) {
  const size_t want = entries_.size() + extra;
  if (want > entries_.capacity()) entries_.reserve(std::max(want, 2 * entries_.capacity()));
}

void ChannelStore::ResetChannels() {
  // clear() keeps the capacity of channels that were used, so the next load
  // does not allocate again.
  for (auto& h : history_) h.clear();
}

int ChannelStore::Count(int channel) const {
  if (channel < 0 || channel >= kChannelSlots) return 0;
  return static_cast<int>(history_[channel].size());
}

const ChannelStore::Sample* ChannelStore::At(int channel, int k) const {
  if (channel < 0 || channel >= kChannelSlots) return nullptr;
  const auto& h = history_[channel];
  if (k < 1 || k > static_cast<int>(h.size())) return nullptr;
  return &h[k - 1];
}

double ChannelStore::Value(int channel, int k) const {
  const Sample* s = At(channel, k);
  return s ? s->value : 0.0;
}

TimeId ChannelStore::TimeIdOf(int channel, int k) const {
  const Sample* s = At(channel, k);
  return s ? s->time : 0;
}

}  // namespace vorna3
