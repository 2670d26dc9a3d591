// Recognition of telemetry frames, the frame log, the frame-type list and the
// table-driven payload decoding.
//
// A reader puts a frame into the FrameBuffer and calls AcceptFrame(). For a
// telemetry frame (positions 10, 11, 16 = 03 0A 12) the frame count rises and
// DecodeFrame() records the frame and appends one sample per decoded field.
// Example: the frame 00 | 82 A0 A4 A6 40 05 60 61 03 0A 00 00 2E F0 12 00 E8 03 ...
// (position 1 = command byte 00, counter 05 at 7, payload 2E = 46 at 14,
// message F0 = 240 at 15) stores 1000 * 0.005237 as "Bus Current" and logs
//   "1    | 2018-01-19 12:34:56 | counter: 5   | payload ID: 46  | message ID: 240 EPS F0".
//
// Per frame only a compact record is kept; log lines and hex text are made
// when they are shown, printed or written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/channel_store.h"
#include "decoding/frame_buffer.h"
#include "decoding/large_memory.h"
#include "decoding/payload_tables.h"

namespace vorna3 {

// The reception time given to new samples. Timestamp frames set it often and
// most are never used, so it is kept raw and turned into a TimeTable entry
// only when a telemetry frame needs it.
class RxTimestamp {
 public:
  void SetText(std::string_view text);  // up to 19 bytes, taken as they are
  void SetUnixMillis(uint64_t ms);      // shown as "2018-01-19 12:34:56" UTC
  std::string Text() const;
  TimeId Id(TimeTable& times);  // interned on first use after a change

 private:
  enum class Kind : uint8_t { Text, UnixMillis };
  Kind kind_ = Kind::Text;
  uint8_t length_ = 0;
  char text_[TimeTable::kMaxLength] = {};
  uint64_t ms_ = 0;
  bool interned_ = true;
  TimeId id_ = 0;
};

// The program-wide state shared by readers, decoder, display and writers.
struct DecoderState {
  std::string InputPath;  // the file being or last loaded
  std::string ImageDir;   // prefix of window picture paths
  RxTimestamp Rx;
  uint32_t FrameCount = 0;  // telemetry frames of the current load
  int SelectedChannel = 0;
};

// Where a KISS telemetry frame's raw (still escaped) bytes can be found again
// for its hex dump line: the offset of its command byte in a kept source
// buffer. The raw frame runs to the next FEND or the end of the buffer.
struct RawFrameRef {
  uint32_t source = kNoSource;
  uint64_t offset = 0;
  static constexpr uint32_t kNoSource = 0xFFFFFFFF;
};

// One telemetry frame as decoded: 16 bytes, as a capture can hold millions.
struct FrameRecord {
  uint64_t rawOffset;  // see RawFrameRef
  TimeId time;
  uint8_t counter, payload, message;
};

// A run of frames read from one source with consecutive frame numbers. The
// frame number and the raw bytes of a frame are found through its segment.
struct FrameSegment {
  size_t firstFrame;
  uint32_t firstNumber;  // FrameCount of the first frame
  uint32_t source;       // index in rawSources, or RawFrameRef::kNoSource
};

// A file's bytes, kept while hex dump lines point into them.
struct RawSource {
  ByteBuffer bytes;
  size_t size = 0;
};

// Owns every piece of telemetry data: buffer, store, state and the records
// of all frames decoded since the program started.
struct Decoder {
  FrameBuffer buffer;
  TimeTable times;
  ChannelStore store{times};
  DecoderState state;

  LargeVector<FrameRecord> frames;  // the frame log, never cleared
  // The raw number of every decoded field of every frame, in frame and
  // field order (FieldValue turns one into its stored value).
  LargeVector<int32_t> rowRaw;
  std::vector<FrameSegment> segments;
  // Hex dump lines: (first line, first frame) of every run of frames with
  // raw bytes.
  std::vector<std::pair<size_t, size_t>> hexRuns;
  size_t hexLines = 0;
  std::vector<RawSource> rawSources;
  // Frame-type list: a frame index, or kCensusLine | index into censusLines.
  LargeVector<uint32_t> typeList;
  std::vector<std::string> censusLines;
  static constexpr uint32_t kCensusLine = 0x80000000u;
  std::string textMessage;      // the latest text message
  uint64_t droppedSamples = 0;  // samples refused by full histories, ever

  // Empties the channel histories and sets FrameCount to 0.
  void ResetChannels();
};

// The stored value of a field read as `raw` (the reader's result; a U32
// field keeps its bits in the int32).
inline double FieldValue(const FieldDef& f, int32_t raw) {
  const double v = f.reader == Reader::U32 ? static_cast<double>(static_cast<uint32_t>(raw))
                                           : static_cast<double>(raw);
  return f.convert ? f.convert(v) : v;
}

// True when the buffer holds the telemetry signature.
inline bool HasTelemetrySignature(const FrameBuffer& b) {
  for (const auto& s : kSignature)
    if (b[s.position] != s.value) return false;
  return true;
}

// After a reader has put a frame into the buffer: for a telemetry frame,
// FrameCount + 1 and DecodeFrame. Returns whether it was telemetry.
inline bool AcceptFrame(Decoder& d, const RawFrameRef& raw);

// Records the frame in the buffer (frame log, frame-type list, hex reference)
// and runs the field table of its payload and message.
void DecodeFrame(Decoder& d, const RawFrameRef& raw);

inline bool AcceptFrame(Decoder& d, const RawFrameRef& raw) {
  if (!HasTelemetrySignature(d.buffer)) return false;
  ++d.state.FrameCount;
  DecodeFrame(d, raw);
  return true;
}

// The FrameCount value frame i was decoded with.
uint32_t FrameNumber(const Decoder& d, size_t frame);
// Hex dump lines (KISS telemetry frames) and the frame of line i.
inline size_t HexLineCount(const Decoder& d) {
  return d.hexLines;
}
size_t HexLineFrame(const Decoder& d, size_t line);

// Text of frame i's frame log line.
std::string FrameLogLine(const Decoder& d, size_t frame);
void AppendFrameLogLine(std::string& out, const Decoder& d, size_t frame);
// Text of the frame-type list entry i.
std::string FrameTypeLine(const Decoder& d, size_t entry);
// Hex dump line i: every byte of its frame after the command byte as "XX ".
void AppendHexLine(std::string& out, const Decoder& d, size_t line);
// The raw (escaped) length of line i's frame: three times it bounds the
// line's length.
size_t HexLineRawLength(const Decoder& d, size_t line);
std::string HexLine(const Decoder& d, size_t line);

// The decoded field table of a frame (empty when nothing was decoded).
std::span<const FieldDef> FieldsOf(const FrameRecord& f);

// Census button: one line "channel | name | count" per channel with samples,
// added to the frame-type list. Returns the lines added.
std::vector<std::string> RunCensus(Decoder& d);

}  // namespace vorna3
