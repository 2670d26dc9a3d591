// The telemetry frame format as data: the signature, the header positions,
// the payload table and the field tables of the decoded messages. One loop
// (DecodeFrame) runs these tables; there is no per-field code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorna3 {

// Header positions and the signature of a telemetry frame.
inline constexpr int kCounterPos = 7;
inline constexpr int kPayloadPos = 14;
inline constexpr int kMessagePos = 15;
struct SignatureByte {
  int position;
  uint8_t value;
};
inline constexpr SignatureByte kSignature[] = {{10, 3}, {11, 10}, {16, 18}};

enum class Reader : uint8_t { Byte, S8, U16, S16, U32 };

// One decoded field: where it starts, how it is read, which channel gets it
// and how the raw number becomes the stored value (nullptr: stored raw).
struct FieldDef {
  int position;
  Reader reader;
  int channel;
  double (*convert)(double raw);
};

// A decoded message: its fields, or a text message taken from a range of
// positions.
struct MessageDef {
  uint8_t payload;
  uint8_t message;
  std::span<const FieldDef> fields;
  bool isText;
  int textFirst, textLast;
};

struct PayloadDef {
  uint8_t id;
  std::string_view typeText;  // frame-type list text, empty: no frame-type line
  std::string_view logName;   // frame log name, a space on each side
};

inline constexpr std::string_view kUnknownLogName = " unknown ";
inline constexpr std::string_view kUnknownTypeText = " = unknown ";

// The payload row of `id`, nullptr for an unknown payload.
const PayloadDef* FindPayload(uint8_t id);
// The decoded message (payload, message), nullptr when it is only logged.
const MessageDef* FindMessage(uint8_t payload, uint8_t message);

// Every decoded message, for tools that walk the format (CSV columns, tests).
std::span<const MessageDef> DecodedMessages();

}  // namespace vorna3
