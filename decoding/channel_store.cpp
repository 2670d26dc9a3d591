#include "decoding/channel_store.h"

#include <algorithm>
#include <cstring>

namespace vorna3 {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

void Put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void FormatUtcSeconds(uint64_t seconds, char out[19]) {
  const int64_t days = static_cast<int64_t>(seconds / 86400);
  const unsigned rest = static_cast<unsigned>(seconds % 86400);
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  if (y > 9999) {  // 19 characters cannot hold a five-digit year
    std::memset(out, '9', 4);
  } else {
    Put2(out, static_cast<unsigned>(y / 100));
    Put2(out + 2, static_cast<unsigned>(y % 100));
  }
  out[4] = '-';
  Put2(out + 5, m);
  out[7] = '-';
  Put2(out + 8, d);
  out[10] = ' ';
  Put2(out + 11, rest / 3600);
  out[13] = ':';
  Put2(out + 14, rest / 60 % 60);
  out[16] = ':';
  Put2(out + 17, rest % 60);
}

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

TimeId TimeTable::InternUtcSeconds(uint64_t seconds) {
  Entry e{{}, kUnformatted};
  std::memcpy(e.chars, &seconds, sizeof seconds);
  const Entry& last = entries_.back();
  if (last.length == kUnformatted && std::memcmp(last.chars, e.chars, sizeof seconds) == 0)
    return static_cast<TimeId>(entries_.size() - 1);
  entries_.push_back(e);
  return static_cast<TimeId>(entries_.size() - 1);
}

void TimeTable::FormatEntry(Entry& e) {
  uint64_t seconds;
  std::memcpy(&seconds, e.chars, sizeof seconds);
  FormatUtcSeconds(seconds, e.chars);
  e.length = kMaxLength;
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
