// The telemetry frame format as data: the signature, the header positions,
// the payload table and the field tables of the decoded messages. One loop
// (DecodeFrame) runs these tables; there is no per-field code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "decoding/frame_buffer.h"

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

// The most fields a message has.
inline constexpr size_t kMaxFields = 9;

// Bytes a field's reader takes.
constexpr int FieldWidth(Reader r) {
  switch (r) {
    case Reader::Byte:
    case Reader::S8:
      return 1;
    case Reader::U16:
    case Reader::S16:
      return 2;
    case Reader::U32:
      return 4;
  }
  return 4;
}

// The highest position any field of `m` reads: a frame at least this long
// holds every field's bytes itself.
constexpr int LastFieldPosition(const MessageDef& m) {
  int last = 0;
  for (const FieldDef& f : m.fields)
    if (f.position + FieldWidth(f.reader) - 1 > last) last = f.position + FieldWidth(f.reader) - 1;
  return last;
}

// The raw number of field `f` (a U32 field keeps its bits in the int32).
template <class Bytes>
int32_t ReadField(const Bytes& b, const FieldDef& f) {
  switch (f.reader) {
    case Reader::Byte:
      return b[f.position];
    case Reader::S8:
      return ReadS8(b, f.position);
    case Reader::U16:
      return ReadU16(b, f.position);
    case Reader::S16:
      return ReadS16(b, f.position);
    case Reader::U32:
      return static_cast<int32_t>(ReadU32(b, f.position));
  }
  return 0;
}

// The stored value of a field read as `raw`.
inline double StoredValue(const FieldDef& f, int32_t raw) {
  const double v = f.reader == Reader::U32 ? static_cast<double>(static_cast<uint32_t>(raw))
                                           : static_cast<double>(raw);
  return f.convert ? f.convert(v) : v;
}

struct PayloadDef {
  uint8_t id;
  std::string_view typeText;  // frame-type list text, empty: no frame-type line
  std::string_view logName;   // frame log name, a space on each side
};

inline constexpr std::string_view kUnknownLogName = " unknown ";
inline constexpr std::string_view kUnknownTypeText = " = unknown ";

// What decoding needs of a (payload, message) pair, found in one lookup.
struct FrameKind {
  const PayloadDef* payload;  // nullptr for an unknown payload
  const MessageDef* message;  // nullptr when the message is only logged
  bool typeLine;              // the frame has a line in the frame-type list
  int8_t messageIndex;        // of `message` among the decoded messages; -1 without
  uint8_t lastPosition;       // LastFieldPosition(*message); 0 without
};

inline constexpr size_t kDecodedMessages = 5;

struct FrameKindTable {
  std::array<uint8_t, 65536> index;  // payload << 8 | message -> kinds
  std::array<FrameKind, 16> kinds;
};
extern const FrameKindTable kFrameKindTable;

inline const FrameKind& KindOf(uint8_t payload, uint8_t message) {
  return kFrameKindTable.kinds[kFrameKindTable.index[payload << 8 | message]];
}
// The payload row of `id`, nullptr for an unknown payload.
inline const PayloadDef* FindPayload(uint8_t id) {
  return KindOf(id, 0).payload;
}

}  // namespace vorna3
