#include "sources/kiss_reader.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <bit>
#include <cstring>

#include "decoding/kiss_bytes.h"
#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

constexpr size_t kUnixMillisFrameLength = 9;  // command byte + 8 bytes

// Copies exactly n bytes: nothing outside dst[0, n) is written, so the
// buffer positions after a frame keep their older bytes.
inline void CopyExact(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);  // the tail, overlapping
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Copies the frame that starts at `p` into the buffer from position 1, with
// its escapes undone, and finds the FEND that ends it (or `end`). Bytes past
// position 512 are counted but not stored. Returns the frame's end and sets
// its unescaped length, and `escaped` when it held an escape.
inline const uint8_t* CopyFrame(FrameBuffer& buffer, const uint8_t* p, const uint8_t* end,
                                size_t& length, bool& escaped) {
  uint8_t* const dst = buffer.Block(1);
  constexpr size_t kRoom = kFrameBufferSize;  // positions 1..512
  size_t n = 0;
  for (;;) {
    const uint8_t* stop = FindFendOrFesc(p, end);
    const size_t run = static_cast<size_t>(stop - p);
    if (n < kRoom) CopyExact(dst + n, p, run < kRoom - n ? run : kRoom - n);
    n += run;
    p = stop;
    if (p == end || *p == kFend) break;
    escaped = true;
    const uint8_t c = TakeKissByte(p, end);
    if (n < kRoom) dst[n] = c;
    ++n;
  }
  length = n;
  return p;
}

}  // namespace

void KissStream::Accept(const uint8_t* start, const uint8_t* stop, size_t length, bool escaped,
                        SourceId source, bool inPiece) {
  ++taken_;
  if (arrival_) BeforeLiveFrame(start, stop, length, escaped, inPiece);
  const FrameBuffer& b = d_.Buffer();
  if (b[1] == kTimestampCommand) {
    RxTimestamp& rx = d_.State().Rx;
    if (length == kUnixMillisFrameLength) {
      // Read from the stream's bytes when they are the frame's: reading the
      // buffer just written would stall on the stores.
      const uint8_t* ms8 = escaped ? b.At(2) : start + 1;
      uint64_t ms;
      std::memcpy(&ms, ms8, 8);
      if constexpr (std::endian::native == std::endian::little) ms = __builtin_bswap64(ms);
      rx.SetUnixMillis(ms);
    } else {
      char text[TimeTable::kMaxLength];
      for (int p = 2; p <= 20; ++p) text[p - 2] = static_cast<char>(b[p]);
      rx.SetText({text, sizeof text});
    }
    if (tap_) TapFrame(start, stop, length, true, false);
    return;
  }
  ++dataFrames_;
  const bool telemetry =
      d_.AcceptFrame(RawFrame{start, static_cast<size_t>(stop - start), source, length});
  if (tap_) TapFrame(start, stop, length, false, telemetry);
}

void KissStream::BeforeLiveFrame(const uint8_t* start, const uint8_t* stop, size_t& length,
                                 bool& escaped, bool inPiece) {
  if (freshLoadDue_) {
    freshLoadDue_ = false;
    EndRun();
    if (listener_) listener_->FreshLoad();
    announced_ = false;
    // The fresh load began with an empty buffer: the frame goes in again.
    length = 0;
    escaped = false;
    CopyFrame(d_.Buffer(), start, stop, length, escaped);
  }
  if (d_.Buffer()[1] == kTimestampCommand) {
    announced_ = true;
  } else {
    if (!announced_) Stamp(length);
    announced_ = false;
  }
  RecordFrame(start, stop, inPiece);
}

void KissStream::Stamp(size_t length) {
  // Read as a timestamp frame of the arrival time that came just before the
  // frame: its time, and its bytes where the frame is shorter.
  const uint64_t ms = arrival_->unixMillis;
  uint8_t stamp[kUnixMillisFrameLength] = {kTimestampCommand};
  for (int i = 0; i < 8; ++i) stamp[1 + i] = static_cast<uint8_t>(ms >> (56 - 8 * i));
  d_.State().Rx.SetUnixMillis(ms);
  FrameBuffer& b = d_.Buffer();
  for (size_t p = length + 1; p <= kUnixMillisFrameLength; ++p)
    b.Set(static_cast<int>(p), stamp[p - 1]);
  if (!listener_) return;
  EndRun();
  scratch_.assign({kFend});
  for (const uint8_t c : stamp) {
    if (c == kFend || c == kFesc) {
      scratch_.push_back(kFesc);
      scratch_.push_back(c == kFend ? kTfend : kTfesc);
    } else {
      scratch_.push_back(c);
    }
  }
  scratch_.push_back(kFend);
  listener_->Record(scratch_);
}

void KissStream::RecordFrame(const uint8_t* start, const uint8_t* stop, bool inPiece) {
  if (!listener_) return;
  // A frame that lies in the piece between two of its FENDs is recorded as
  // the stream sent it, together with its neighbours: one span per run of
  // frames. One that began in an earlier piece is wrapped anew.
  if (!inPiece || start == pieceBegin_) {
    EndRun();
    scratch_.assign({kFend});
    scratch_.insert(scratch_.end(), start, stop);
    scratch_.push_back(kFend);
    listener_->Record(scratch_);
    return;
  }
  const uint8_t* open = start - 1;
  const uint8_t* close = stop + 1;
  // The run goes on over a shared FEND or over FENDs only (empty frames);
  // bytes skipped end it.
  if (runEnd_ && open + 1 >= runEnd_ &&
      (open < runEnd_ || std::all_of(runEnd_, open, [](uint8_t c) { return c == kFend; }))) {
    runEnd_ = close;
    return;
  }
  EndRun();
  runBegin_ = open;
  runEnd_ = close;
}

void KissStream::EndRun() {
  if (!runEnd_) return;
  listener_->Record({runBegin_, runEnd_});
  runBegin_ = runEnd_ = nullptr;
}

void KissStream::TapFrame(const uint8_t* start, const uint8_t* stop, size_t length, bool timestamp,
                          bool telemetry) {
  TakenFrame f;
  f.command = d_.Buffer()[1];
  f.timestamp = timestamp;
  f.telemetry = telemetry;
  if (length <= static_cast<size_t>(kFrameBufferSize)) {
    f.bytes = {d_.Buffer().At(2), length - 1};
  } else {
    // Longer than the buffer holds: undone from the stream's bytes.
    scratch_.clear();
    for (const uint8_t* p = start; p < stop;) scratch_.push_back(TakeKissByte(p, stop));
    f.bytes = std::span<const uint8_t>(scratch_).subspan(1);
  }
  tap_->Taken(f);
}

void KissStream::TakeFrame(const uint8_t* start, const uint8_t* stop, SourceId source) {
  size_t length = 0;
  bool escaped = false;
  CopyFrame(d_.Buffer(), start, stop, length, escaped);
  Accept(start, stop, length, escaped, source, false);
}

void KissStream::TakeFrames(const uint8_t* p, const uint8_t* end, SourceId source,
                            bool checkLength) {
  // Frames are copied into the buffer while their end is looked for: one
  // pass over the bytes. `p` is just after a FEND.
  for (;;) {
    if (p < end && *p == kFend) {  // two FENDs in a row: no frame
      ++p;
      continue;
    }
    const uint8_t* start = p;
    if (checkLength) {
      const uint8_t* fend = FindFend(p, end);
      const size_t size = static_cast<size_t>(fend - p);
      if (fend < end && size > framer_.MaxFrame()) {
        framer_.SkipFrame(size);
        p = fend + 1;
        continue;
      }
    }
    size_t length = 0;
    bool escaped = false;
    const uint8_t* stop = CopyFrame(d_.Buffer(), start, end, length, escaped);
    if (stop == end) {
      // Not closed in this piece. Its bytes are in the buffer already, which
      // is harmless: the whole frame overwrites them when it is taken. A
      // kept piece holds on to them; a passing one hands them to the framer.
      if (stop == start) return;
      if (source != kNoSource)
        pending_ = {start, end, source};
      else
        framer_.ContinueFrame({start, end});
      return;
    }
    Accept(start, stop, length, escaped, source, true);
    p = stop + 1;
  }
}

void KissStream::HandOverPending() {
  if (!pending_.begin) return;
  framer_.ContinueFrame({pending_.begin, pending_.end});
  pending_ = {};
}

void KissStream::Feed(std::span<const uint8_t> piece, SourceId source) {
  if (piece.empty()) return;
  HandOverPending();
  const uint8_t* p = piece.data();
  const uint8_t* const end = p + piece.size();
  if (!framer_.BetweenFrames()) {
    // Up to the first FEND the framer decides: the end of a frame begun in
    // an earlier piece, or bytes before the stream's first FEND.
    const uint8_t* fend = FindFend(p, end);
    const uint8_t* const head = fend < end ? fend + 1 : end;
    framer_.Feed({p, head}, [this](std::span<const uint8_t> raw) {
      TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
    });
    if (fend == end) return;
    p = head;
  }
  TakeFrames(p, end, source, false);
}

size_t KissStream::FeedArrived(std::span<const uint8_t> piece, const Arrival& arrival) {
  if (piece.empty()) return 0;
  const size_t before = taken_;
  arrival_ = &arrival;
  freshLoadDue_ = arrival.freshLoad;
  const uint8_t* p = piece.data();
  const uint8_t* const end = p + piece.size();
  pieceBegin_ = p;
  const auto take = [this](std::span<const uint8_t> raw) {
    TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
  };
  if (!framer_.BetweenFrames()) {
    const uint8_t* fend = FindFend(p, end);
    const uint8_t* const head = fend < end ? fend + 1 : end;
    framer_.Feed({p, head}, take);
    p = head;
  }
  if (p < end) {
    // The closed frames in one pass over the bytes; what follows the last
    // FEND is held by the framer, bounded, and never touches the buffer, so
    // that a frame later dropped leaves no trace. In a piece no longer than
    // a frame may be, no frame can be too long.
    const auto* last =
        static_cast<const uint8_t*>(::memrchr(p, kFend, static_cast<size_t>(end - p)));
    if (last) {
      TakeFrames(p, last + 1, kNoSource, piece.size() > framer_.MaxFrame());
      p = last + 1;
    }
    framer_.Feed({p, end}, take);  // no FEND in it: held
  }
  if (listener_) EndRun();
  arrival_ = nullptr;
  pieceBegin_ = nullptr;
  freshLoadDue_ = false;
  return taken_ - before;
}

void KissStream::Drop() {
  pending_ = {};
  framer_.Drop();
}

void KissStream::End() {
  if (pending_.begin) {
    TakeFrame(pending_.begin, pending_.end, pending_.source);
    pending_ = {};
  }
  framer_.End([this](std::span<const uint8_t> raw) {
    TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
  });
}

void ReadKissBytes(Decoder& d, KeptBytes bytes, FrameTap* tap) {
  const std::span<const uint8_t> all = bytes.bytes;
  const SourceId source = d.KeepSource(std::move(bytes));
  KissStream stream(d);
  stream.SetTap(tap);
  stream.Feed(all, source);
  stream.End();
  d.ReleaseUnusedSource(source);
}

bool ReadKissFile(Decoder& d, const std::string& path, std::string& error, FrameTap* tap) {
  KeptBytes file;
  if (!OpenFileBytes(path, file, error)) return false;
  ReadKissBytes(d, {file.bytes, std::move(file.owner)}, tap);
  return true;
}

bool ReadKissFile(Decoder& d, const std::string& path, std::string& error) {
  return ReadKissFile(d, path, error, nullptr);
}

}  // namespace vorna3
