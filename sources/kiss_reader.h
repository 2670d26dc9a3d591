// Reader of KISS captures and live KISS streams: frames fed in pieces of any
// size.
//
// Standard KISS deframing (see kiss_framer.h): every FEND (C0) ends the frame
// before it and starts the next; bytes before the first FEND are discarded,
// two FENDs in a row make no frame, and a frame cut off by the end of a file
// is still a frame. Escapes: DB DC -> C0, DB DD -> DB, DB followed by
// anything else is kept as both bytes.
//
//   C0 00 <frame> C0 09 <8 bytes, ms since 1970, big-endian> C0 00 <frame> C0
//      ^ data frame   ^ timestamp frame                        ^ data frame
//
// A timestamp frame (command byte 9) sets the reception time: exactly eight
// bytes after the command byte are milliseconds since 1970-01-01 UTC;
// any other length gives the 19 characters at positions 2..20.
//
// A live stream (FeedArrived) is read the same way, with two additions. A
// data frame that no timestamp frame announced since the last data frame is
// stamped: it is read as if a timestamp frame with the piece's arrival time
// came just before it. And the bytes a capture of the stream holds are handed
// to a listener, stamps included, so that reading the capture later gives
// exactly what the stream gave:
//
//   received:  C0 00 <frame a> C0 C0 09 <ms> C0 C0 00 <frame b> C0
//   recorded:  C0 09 <arrival ms> C0 C0 00 <frame a> C0
//              C0 09 <ms> C0 C0 00 <frame b> C0
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoding/decoder.h"
#include "sources/frame_tap.h"
#include "sources/kiss_framer.h"

namespace vorna3 {

// What a live stream tells whoever follows it (the pass clock and the
// capture).
class StreamListener {
 public:
  virtual ~StreamListener() = default;
  // Before the first frame of a piece fed with Arrival::freshLoad: a fresh
  // load starts here (a new pass). The stream puts the frame into the buffer
  // again afterwards, as a reader of a new capture would find it.
  virtual void FreshLoad() = 0;
  // The bytes a capture of the stream holds, in order: every frame taken,
  // between FENDs and escaped as the stream sent it, and the timestamp frames
  // added for unannounced data frames.
  virtual void Record(std::span<const uint8_t> bytes) = 0;
};

// When a live piece arrived, and what that means for its frames.
struct Arrival {
  uint64_t unixMillis = 0;  // the reception time of its unannounced data frames
  bool freshLoad = false;   // its first frame starts a fresh load
};

// Takes frames out of a KISS stream into the decoder. A file is the stream
// fed once with all its bytes and then ended; a connection feeds whatever
// arrives. Both give the same frames, buffer contents and records for the
// same bytes, however they are cut into pieces.
class KissStream {
 public:
  // A frame longer than `maxFrame` escaped bytes is skipped and counted
  // (live streams: memory stays bounded whatever a peer sends).
  explicit KissStream(Decoder& d, size_t maxFrame = KissFramer::kUnbounded)
      : d_(d), framer_(maxFrame) {}

  // The next piece. With `source`, the decoder keeps the piece's bytes
  // (Decoder::KeepSource) and hex dump lines point into them; without, the
  // bytes of telemetry frames are copied.
  void Feed(std::span<const uint8_t> piece, SourceId source = kNoSource);

  // The end of the stream: a frame cut off by it is still a frame.
  void End();

  // The next piece of a live stream, arrived as `arrival` says: stamped and
  // recorded (see above). Only whole frames are decoded; a frame still open
  // at the end of the piece waits in the framer. Returns the frames taken
  // from it, timestamp frames included.
  size_t FeedArrived(std::span<const uint8_t> piece, const Arrival& arrival);

  // A live stream broke off: the frame in progress is dropped and counted.
  void Drop();

  void SetListener(StreamListener* listener) { listener_ = listener; }
  void SetTap(FrameTap* tap) { tap_ = tap; }

  // Data frames taken (timestamp frames are not data frames).
  uint64_t DataFrames() const { return dataFrames_; }
  // Bytes skipped, frames too long and frames cut off by Drop().
  const KissFramer& Framer() const { return framer_; }

 private:
  void TakeFrame(const uint8_t* start, const uint8_t* stop, SourceId source);
  // Takes the frames of [p, end), which starts just after a FEND. With
  // `checkLength`, frames longer than the framer's bound are skipped before
  // they touch the buffer.
  void TakeFrames(const uint8_t* p, const uint8_t* end, SourceId source, bool checkLength);
  // `inPiece`: the frame lies in the piece being fed (not in the framer).
  void Accept(const uint8_t* start, const uint8_t* stop, size_t length, bool escaped,
              SourceId source, bool inPiece);
  void BeforeLiveFrame(const uint8_t* start, const uint8_t* stop, size_t& length, bool& escaped,
                       bool inPiece);
  void Stamp(size_t length);
  void RecordFrame(const uint8_t* start, const uint8_t* stop, bool inPiece);
  void EndRun();
  void TapFrame(const uint8_t* start, const uint8_t* stop, size_t length, bool timestamp,
                bool telemetry);
  void HandOverPending();

  Decoder& d_;
  KissFramer framer_;
  StreamListener* listener_ = nullptr;
  FrameTap* tap_ = nullptr;
  uint64_t dataFrames_ = 0;
  size_t taken_ = 0;
  // A frame not yet closed at the end of a kept piece, still in that piece.
  struct Pending {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    SourceId source = kNoSource;
  } pending_;

  // The live piece being fed.
  const Arrival* arrival_ = nullptr;
  const uint8_t* pieceBegin_ = nullptr;
  bool freshLoadDue_ = false;
  bool announced_ = false;  // a timestamp frame came after the last data frame
  // A run of the piece's frames, recorded as one span when it ends.
  const uint8_t* runBegin_ = nullptr;
  const uint8_t* runEnd_ = nullptr;
  std::vector<uint8_t> scratch_;  // frames and stamps recorded anew; tapped bytes
};

// Reads a whole capture: the decoder keeps `bytes` for hex dump lines (and
// lets go of them when no telemetry frame needs them), they are fed as one
// piece, then the stream ends.
void ReadKissBytes(Decoder& d, KeptBytes bytes, FrameTap* tap = nullptr);

// Reads the file at `path` with ReadKissBytes. False with `error` set when
// it cannot be read.
bool ReadKissFile(Decoder& d, const std::string& path, std::string& error);
bool ReadKissFile(Decoder& d, const std::string& path, std::string& error, FrameTap* tap);

}  // namespace vorna3
