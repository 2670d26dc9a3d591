/*
 * Scans every payload and message id pair once, on first use, to build a static table from channel
 * number to the decoded message and field that give it, plus the list of decoded messages; the
 * lookups below only read that table. Readers hand over a frame's bytes from buffer position 2 on,
 * so table positions are shifted by two.
 */
#include "archive/telemetry_values.h"

#include <array>
#include <vector>

#include "decoding/channel_table.h"

namespace vorna3 {

namespace {

// Buffer position q of a frame whose bytes start at position 2.
struct FromPosition2 {
  const uint8_t* bytes;
  // Position q is byte q - 2: position 2 is the first byte.
  uint8_t operator[](int q) const { return bytes[q - 2]; }
};

struct Tables {
  std::array<ChannelSource, kChannelSlots> channels{};
  std::vector<const MessageDef*> messages;
  Tables() {
    for (int p = 0; p < 256; ++p) {
      for (int m = 0; m < 256; ++m) {
        const MessageDef* def = KindOf(static_cast<uint8_t>(p), static_cast<uint8_t>(m)).message;
        if (!def || def->isText || def->fields.empty()) continue;
        // Only the pair a definition names as its own lists it, so a definition that KindOf
        // returns for several pairs appears once.
        if (def->payload != p || def->message != m) continue;
        messages.push_back(def);
        for (size_t i = 0; i < def->fields.size(); ++i)
          channels[def->fields[i].channel] = {def, MessageKey(def->payload, def->message), i};
      }
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const ChannelSource* FindChannelSource(int channel) {
  if (channel < 0 || channel >= kChannelSlots) return nullptr;
  const ChannelSource& s = TheTables().channels[channel];
  return s.message ? &s : nullptr;
}

std::span<const MessageDef* const> DecodedMessages() {
  return TheTables().messages;
}

const MessageDef* MessageOfKey(uint16_t key) {
  const MessageDef* def = KindOf(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)).message;
  return def && !def->isText && !def->fields.empty() ? def : nullptr;
}

bool ReadRaws(std::span<const uint8_t> bytes, const MessageDef& m, int32_t* raws) {
  // Ten bytes cover positions 2 to 11, so any position up to size + 1 can be read.
  if (static_cast<size_t>(LastFieldPosition(m)) > bytes.size() + 1) return false;
  const FromPosition2 b{bytes.data()};
  for (size_t i = 0; i < m.fields.size(); ++i) raws[i] = ReadField(b, m.fields[i]);
  return true;
}

bool ReadMessageIds(std::span<const uint8_t> bytes, uint8_t& payload, uint8_t& message) {
  if (static_cast<size_t>(kMessagePos) > bytes.size() + 1) return false;
  payload = bytes[kPayloadPos - 2];
  message = bytes[kMessagePos - 2];
  return true;
}

}  // namespace vorna3
