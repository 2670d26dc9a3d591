// Recognition of telemetry frames, the table-driven payload decoding, and
// the record of every telemetry frame decoded since the program started.
//
// A reader puts a frame into the FrameBuffer and calls AcceptFrame(). For a
// telemetry frame (positions 10, 11, 16 = 03 0A 12) the frame count rises,
// the frame is recorded and one sample per decoded field is appended to the
// channel store. Example: the frame
//   00 | 82 A0 A4 A6 40 05 60 61 03 0A 00 00 2E F0 12 00 E8 03 ...
// (position 1 = command byte 00, counter 05 at 7, payload 2E = 46 at 14,
// message F0 = 240 at 15) stores 1000 * 0.005237 as "Bus Current".
//
// Per frame only a 16-byte record is kept. Everything else is read back on
// demand: the frame number from runs of consecutive frames, the hex dump
// bytes and the field values from the frame's own bytes, which stay where
// the reader found them (a mapped file) or are copied once (a stream).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decoding/channel_store.h"
#include "decoding/frame_buffer.h"
#include "decoding/kept_bytes.h"
#include "decoding/large_memory.h"
#include "decoding/payload_tables.h"
#include "decoding/time_table.h"

namespace vorna3 {

// The reception time given to new samples. Timestamp frames set it often and
// most are never used, so it is kept raw and turned into a TimeRef only when
// a telemetry frame needs it.
class RxTimestamp {
 public:
  void SetText(std::string_view text);  // up to 19 bytes, taken as they are
  void SetUnixMillis(uint64_t ms);      // shown as "2018-01-19 12:34:56" UTC
  TimeRef Ref(TimeTable& times);        // interned on first use after a change
  TimeText Text() const;
  // Milliseconds since 1970 when a millisecond timestamp set the time.
  std::optional<uint64_t> UnixMillis() const {
    return kind_ == Kind::UnixMillis ? std::optional(ms_) : std::nullopt;
  }

 private:
  enum class Kind : uint8_t { Text, UnixMillis };
  Kind kind_ = Kind::Text;
  uint8_t length_ = 0;
  bool interned_ = true;
  char text_[TimeTable::kMaxLength] = {};
  uint64_t ms_ = 0;
  TimeRef ref_;
};

// What decoding carries from frame to frame.
struct DecoderState {
  RxTimestamp Rx;           // the reception time of the next telemetry frame
  uint32_t FrameCount = 0;  // telemetry frames of the current load
};

// Identifies bytes the decoder keeps for hex dump lines.
using SourceId = uint32_t;
inline constexpr SourceId kNoSource = 0xFFFFFFFF;

// The frame a reader has just put into the buffer, as the reader found it.
struct RawFrame {
  // The still escaped bytes from the command byte to the closing FEND (not
  // included), or nullptr for a frame without a hex dump line.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  // The kept source `bytes` lie in; kNoSource: they are transient and are
  // copied when the frame turns out to be telemetry.
  SourceId source = kNoSource;
  // Unescaped length: buffer positions 1..length hold this frame's own bytes.
  size_t length = 0;
};

// Frames [first, end) of the decoder's record.
struct FrameRange {
  size_t first = 0;
  size_t end = 0;
  size_t size() const { return end - first; }
  bool empty() const { return end == first; }
};

// One recorded telemetry frame.
struct FrameView {
  uint32_t number;  // the FrameCount it was decoded with
  TimeRef time;     // its reception time
  uint8_t counter, payload, message;
};

// A decoded field of a frame: its table row and the raw number read.
struct FieldValue {
  const FieldDef* field;
  int32_t raw;
  double Value() const { return StoredValue(*field, raw); }
};

// The decoded fields of one frame, in table order (none when the frame was
// only logged).
class FrameFields {
 public:
  const FieldValue* begin() const { return values_.data(); }
  const FieldValue* end() const { return values_.data() + count_; }
  size_t size() const { return count_; }

 private:
  friend class Decoder;
  std::array<FieldValue, kMaxFields> values_{};
  size_t count_ = 0;
};

// A census line's data: a channel and its sample count at the time.
struct CensusEntry {
  int channel;
  int count;
};

// An entry of the frame-type list: a telemetry frame with a frame-type line,
// or a census line.
struct TypeListEntry {
  const CensusEntry* census;  // nullptr: the entry is frame `frame`
  size_t frame;
};

// True when the buffer holds the telemetry signature.
inline bool HasTelemetrySignature(const FrameBuffer& b) {
  for (const auto& s : kSignature)
    if (b[s.position] != s.value) return false;
  return true;
}

// True when a frame's own bytes (`fromPosition2`: buffer position 2 on, the
// KISS command byte left out) hold the signature. A short frame the decoder
// took as telemetry because older frames left the signature in the buffer
// does not.
inline bool CarriesTelemetrySignature(std::span<const uint8_t> fromPosition2) {
  for (const auto& s : kSignature) {
    const size_t at = static_cast<size_t>(s.position) - 2;
    if (at >= fromPosition2.size() || fromPosition2[at] != s.value) return false;
  }
  return true;
}

// Owns every piece of telemetry data: buffer, store, state and the records
// of all frames decoded since the program started.
class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // ---- Write side, for the readers ----

  FrameBuffer& Buffer() { return buffer_; }
  DecoderState& State() { return state_; }
  // Keeps `bytes` for hex dump lines of frames found in them.
  SourceId KeepSource(KeptBytes bytes);
  // Lets go of a kept source that no hex dump line points into.
  void ReleaseUnusedSource(SourceId source);
  // After a reader has put a frame into the buffer: for a telemetry frame,
  // FrameCount + 1, then the frame is recorded and decoded. Returns whether
  // it was telemetry.
  bool AcceptFrame(const RawFrame& raw) {
    if (!HasTelemetrySignature(buffer_)) return false;
    ++state_.FrameCount;
    DecodeFrame(raw);
    return true;
  }

  // ---- Loads ----

  // Empties the channel histories and sets FrameCount to 0.
  void ResetChannels();
  // The frames recorded from now on make up the current load.
  void BeginLoad() {
    loadFirst_ = frames_.size();
    loadDropped_ = droppedSamples_;
  }
  // The frames of the current load that are still held.
  FrameRange CurrentLoad() const { return {std::max(loadFirst_, firstFrame_), frames_.size()}; }

  // Lets go of every frame before `frame`: their records, bytes, hex dump
  // lines and frame-type entries. Frame, line and entry numbers stay; reading one that
  // is gone is not allowed. The histories are not touched. For live runs
  // that would otherwise grow without end.
  void ForgetBefore(size_t frame);

  // ---- Read views ----

  const DecoderState& State() const { return state_; }
  const FrameBuffer& Buffer() const { return buffer_; }
  const ChannelStore& Store() const { return store_; }
  TimeText Time(TimeRef time) const { return times_.Text(time); }

  // Every frame recorded since the program started: the frame log. Those
  // before FirstFrame() are no longer held.
  size_t FrameTotal() const { return frames_.size(); }
  size_t FirstFrame() const { return firstFrame_; }
  FrameView Frame(size_t frame) const;
  FrameFields Fields(size_t frame) const;

  // Hex dump lines: one per telemetry frame whose bytes are kept (KISS
  // frames). The escaped bytes of line `line`'s frame, command byte first.
  size_t HexLineCount() const { return hexLines_; }
  size_t FirstHexLine() const { return firstHexLine_; }  // the first still held
  std::span<const uint8_t> HexLineBytes(size_t line) const;

  // The frame-type list: frames whose payload has a frame-type text, and
  // census lines, in the order they were added.
  size_t TypeListSize() const { return typeFrames_ + censusBase_ + census_.size(); }
  size_t FirstTypeEntry() const { return firstTypeEntry_; }  // the first still held
  TypeListEntry TypeListAt(size_t entry) const;

  // The latest text message, bytes below 127 only.
  std::string_view TextMessage() const { return textMessage_; }
  // Samples refused by full histories, ever, and in the current load.
  uint64_t DroppedSamples() const { return droppedSamples_; }
  uint64_t LoadDroppedSamples() const { return droppedSamples_ - loadDropped_; }

  // The census ("Command2"): every channel with samples, in number order,
  // added to the frame-type list. Returns the entries added.
  std::vector<CensusEntry> AddCensus();

 private:
  struct FrameRecord {
    TimeRef time;
    uint64_t rawOffset : 39;  // of the command byte in the frame's kept source
    uint64_t stored : 1;      // field values kept in storedRaws_
    uint64_t counter : 8, payload : 8, message : 8;
  };
  static_assert(sizeof(FrameRecord) == 16);
  // A run of frames from one source with consecutive frame numbers.
  struct Segment {
    size_t firstFrame;
    uint32_t firstNumber;
    SourceId source;
  };
  struct Source {
    KeptBytes kept;
    bool used = false;
  };
  struct StoredFields {
    size_t frame;
    size_t first;  // index of the first raw value in storedRaws_
  };

  void DecodeFrame(const RawFrame& raw);
  std::pair<SourceId, uint64_t> CopyRaw(const uint8_t* bytes, size_t size);
  Source& SourceAt(SourceId id) { return sources_[id - sourceBase_]; }
  const Source& SourceAt(SourceId id) const { return sources_[id - sourceBase_]; }
  // Finds the frames with a frame-type line up to frame `end`.
  void ScanTypeLines(size_t end) const;
  void ForgetSources();
  void ForgetTypeEntries();
  const Segment& SegmentOf(size_t frame) const;
  std::span<const uint8_t> RawBytes(size_t frame) const;

  FrameBuffer buffer_;
  TimeTable times_;
  ChannelStore store_{times_};
  DecoderState state_;

  ChunkedVector<FrameRecord> frames_;
  size_t firstFrame_ = 0;  // frames before it are forgotten
  std::vector<Segment> segments_;
  std::deque<Source> sources_;
  SourceId sourceBase_ = 0;  // the id of sources_.front()
  // The kept source the last frame lay in, and where its bytes begin.
  SourceId usedSource_ = kNoSource;
  const uint8_t* usedBytes_ = nullptr;
  // Hex dump lines: (first line, first frame) of every run of frames with
  // kept bytes.
  std::vector<std::pair<size_t, size_t>> hexRuns_;
  size_t hexLines_ = 0;
  size_t firstHexLine_ = 0;
  // Raw field values of frames whose own bytes do not hold every field (a
  // short frame reads bytes earlier frames left in the buffer) or are not
  // kept (server log lines).
  ChunkedVector<StoredFields> storedIndex_;
  ChunkedVector<int32_t> storedRaws_;
  size_t storedFirst_ = 0;  // the first entry of storedIndex_ still held
  // Copies of stream frames' bytes: the current block and its free space.
  SourceId copySource_ = kNoSource;
  uint8_t* copyBase_ = nullptr;  // the start of the current block
  uint8_t* copyAt_ = nullptr;
  size_t copyFree_ = 0;
  size_t copyBlock_ = 64 * 1024;  // the size of the next block

  size_t typeFrames_ = 0;  // frames with a frame-type line
  std::deque<CensusEntry> census_;
  std::deque<size_t> censusAt_;  // each census entry's place in the type list
  size_t censusBase_ = 0;        // census entries forgotten
  // The frames with a frame-type line, found when the list is first read.
  mutable std::deque<size_t> typeIndex_;
  mutable size_t typeIndexBase_ = 0;  // entries of typeIndex_ forgotten
  mutable size_t typeIndexScanned_ = 0;
  size_t firstTypeEntry_ = 0;

  std::string textMessage_;
  uint64_t droppedSamples_ = 0;
  // Decoded messages (bit = message index) whose histories are all full.
  uint8_t fullMessages_ = 0;
  static_assert(kDecodedMessages <= 8);
  size_t loadFirst_ = 0;
  uint64_t loadDropped_ = 0;  // droppedSamples_ when the current load began
};

}  // namespace vorna3
