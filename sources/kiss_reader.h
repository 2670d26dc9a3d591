// Reader of KISS captures: a stream of frames, fed in pieces of any size.
//
// Standard KISS deframing (see kiss_framer.h): every FEND (C0) ends the frame
// before it and starts the next; bytes before the first FEND are discarded,
// two FENDs in a row make no frame, and a frame cut off by the end of the
// stream is still a frame. Escapes: DB DC -> C0, DB DD -> DB, DB followed by
// anything else is kept as both bytes.
//
//   C0 00 <frame> C0 09 <8 bytes, ms since 1970, big-endian> C0 00 <frame> C0
//      ^ data frame   ^ timestamp frame                        ^ data frame
//
// A timestamp frame (command byte 9) sets the reception time: exactly eight
// bytes after the command byte are milliseconds since 1970-01-01 UTC;
// any other length gives the 19 characters at positions 2..20.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decoding/decoder.h"
#include "sources/kiss_framer.h"

namespace vorna3 {

// Takes frames out of a KISS stream into the decoder. A file is the stream
// fed once with all its bytes and then ended; a connection feeds whatever
// arrives. Both give the same frames, buffer contents and records for the
// same bytes, however they are cut into pieces.
class KissStream {
 public:
  explicit KissStream(Decoder& d) : d_(d) {}

  // The next piece. With `source`, the decoder keeps the piece's bytes
  // (Decoder::KeepSource) and hex dump lines point into them; without, the
  // bytes of telemetry frames are copied.
  void Feed(std::span<const uint8_t> piece, SourceId source = kNoSource);

  // The end of the stream: a frame cut off by it is still a frame.
  void End();

  // Decodes one whole frame that a framer has already taken out of the
  // stream: its escaped bytes, command byte first, without FENDs. The same
  // as feeding FEND, the bytes, FEND; the bytes are copied if needed.
  void TakeFrame(std::span<const uint8_t> raw) {
    TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
  }

  // Decodes the frames of `closed`, which begins just after a FEND and ends
  // with one: every frame in it is whole. The bytes are copied if needed.
  void TakeClosedFrames(std::span<const uint8_t> closed) {
    TakeFrames(closed.data(), closed.data() + closed.size(), kNoSource);
  }

  // Told of every frame once it is in the buffer, just before it is
  // decoded: its escaped bytes and unescaped length.
  struct Observer {
    virtual ~Observer() = default;
    virtual void BeforeDecode(std::span<const uint8_t> raw, size_t length) = 0;
  };
  void SetObserver(Observer* observer) { observer_ = observer; }

 private:
  void TakeFrame(const uint8_t* start, const uint8_t* stop, SourceId source);
  // Takes the frames of [p, end), which starts just after a FEND.
  void TakeFrames(const uint8_t* p, const uint8_t* end, SourceId source);
  void Accept(const uint8_t* start, const uint8_t* stop, size_t length, bool escaped,
              SourceId source);
  void HandOverPending();

  Decoder& d_;
  Observer* observer_ = nullptr;
  KissFramer framer_;
  // A frame not yet closed at the end of a kept piece, still in that piece.
  struct Pending {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    SourceId source = kNoSource;
  } pending_;
};

// Reads a whole capture: the decoder keeps `bytes` for hex dump lines (and
// lets go of them when no telemetry frame needs them), they are fed as one
// piece, then the stream ends.
void ReadKissBytes(Decoder& d, KeptBytes bytes);

// Reads the file at `path` with ReadKissBytes. False with `error` set when
// it cannot be read.
bool ReadKissFile(Decoder& d, const std::string& path, std::string& error);

}  // namespace vorna3
