#include "decoding/channel_store.h"

namespace vorna3 {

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

TimeRef ChannelStore::TimeOf(int channel, int k) const {
  const Sample* s = At(channel, k);
  return s ? s->time : TimeRef();
}

}  // namespace vorna3
