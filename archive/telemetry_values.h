// What the archive needs of the payload tables: which decoded message and
// field a channel comes from, and the fields read from a frame's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoding/payload_tables.h"

namespace vorna3 {

// A message's key in the archive: payload id and message id.
inline constexpr uint16_t MessageKey(uint8_t payload, uint8_t message) {
  return static_cast<uint16_t>(payload << 8 | message);
}

// Where a channel's samples come from.
struct ChannelSource {
  const MessageDef* message;
  uint16_t key;  // MessageKey of the message
  size_t field;  // the field's index in the message's table
};

// The decoded message field that gives `channel`, or nullptr.
const ChannelSource* FindChannelSource(int channel);

// The decoded messages with fields (not the text message), in table order.
std::span<const MessageDef* const> DecodedMessages();

// The message of a key, nullptr when it is not decoded or has no fields.
const MessageDef* MessageOfKey(uint16_t key);

// The raw values of `m`'s fields read from a frame's bytes (buffer position
// 2 on, as readers hand them over). False when the bytes are too short.
bool ReadRaws(std::span<const uint8_t> bytes, const MessageDef& m, int32_t* raws);

// Payload and message ids from a frame's bytes; false when too short.
bool ReadMessageIds(std::span<const uint8_t> bytes, uint8_t& payload, uint8_t& message);

}  // namespace vorna3
