#include "decoding/frame_buffer.h"

#include <charconv>

namespace vorna3 {

namespace {
GuardNotifier& Notifier() {
  static GuardNotifier notifier;
  return notifier;
}
}  // namespace

void SetGuardNotifier(GuardNotifier notifier) {
  Notifier() = std::move(notifier);
}

double AssembleLE(std::span<const uint8_t> slots, int first, int last, bool isUnsigned) {
  const int highest = static_cast<int>(slots.size()) - 1;
  if (last <= 0) last = highest;
  if (last < first || first < 0) {
    if (Notifier()) Notifier()(kAssembleGuardMessage);
    return -1;
  }
  if (last > highest) return 0;  // a slot that does not exist
  double result = slots[first];
  double weight = 1;
  for (int i = first + 1; i <= last; ++i) {
    weight *= 256;
    if (i < last || isUnsigned || slots[i] < 128)
      result += slots[i] * weight;
    else
      result += (slots[i] - 256) * weight;
  }
  return result;
}

std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string HexByte(uint8_t b) {
  return {kHexDigits[b >> 4], kHexDigits[b & 15]};
}

std::string PlainHex(uint32_t value) {
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void AppendDecimal(std::string& out, uint64_t value) {
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace vorna3
