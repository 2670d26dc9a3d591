#include "decoding/decoder.h"

#include <algorithm>
#include <cstring>

#include "decoding/kiss_bytes.h"

namespace vorna3 {

void RxTimestamp::SetText(std::string_view text) {
  if (text.size() > TimeTable::kMaxLength) text = text.substr(0, TimeTable::kMaxLength);
  kind_ = Kind::Text;
  length_ = static_cast<uint8_t>(text.size());
  if (!text.empty()) std::memcpy(text_, text.data(), text.size());
  interned_ = false;
}

void RxTimestamp::SetUnixMillis(uint64_t ms) {
  kind_ = Kind::UnixMillis;
  ms_ = ms;
  interned_ = false;
}

TimeRef RxTimestamp::Ref(TimeTable& times) {
  if (!interned_) {
    ref_ = kind_ == Kind::Text ? times.FromText({text_, length_}) : TimeRef::Seconds(ms_ / 1000);
    interned_ = true;
  }
  return ref_;
}

TimeText RxTimestamp::Text() const {
  TimeText t;
  if (kind_ == Kind::Text) {
    std::memcpy(t.chars, text_, length_);
    t.length = length_;
  } else {
    FormatUtcSeconds(ms_ / 1000, t.chars);
    t.length = TimeTable::kMaxLength;
  }
  return t;
}

Decoder::Decoder() = default;
Decoder::~Decoder() = default;

SourceId Decoder::KeepSource(KeptBytes bytes) {
  sources_.push_back({std::move(bytes), false});
  return static_cast<SourceId>(sourceBase_ + sources_.size() - 1);
}

void Decoder::ReleaseUnusedSource(SourceId source) {
  if (source >= sourceBase_ && source - sourceBase_ < sources_.size() && !SourceAt(source).used)
    SourceAt(source).kept = {};
}

void Decoder::ResetChannels() {
  store_.ResetChannels();
  fullMessages_ = 0;
  state_.FrameCount = 0;
}

std::pair<SourceId, uint64_t> Decoder::CopyRaw(const uint8_t* bytes, size_t size) {
  // Frames are copied one after another into blocks, each closed by a FEND
  // so that its hex line ends there.
  // Blocks grow from 64 KiB to 2 MiB: a short pass takes little memory, a
  // flood few allocations (2 MiB blocks get huge pages).
  constexpr size_t kLargestBlock = size_t{2} << 20;
  if (copySource_ == kNoSource || copyFree_ < size + 1) {
    const size_t capacity = std::max(copyBlock_, size + 1);
    copyBlock_ = std::min(copyBlock_ * 2, kLargestBlock);
    auto block = std::make_shared<ByteBuffer>(AllocateBytes(capacity));
    copyBase_ = copyAt_ = block->get();
    copyFree_ = capacity;
    copySource_ = KeepSource({{block->get(), capacity}, std::move(block)});
  }
  std::memcpy(copyAt_, bytes, size);
  copyAt_[size] = kFend;
  const uint64_t offset = static_cast<uint64_t>(copyAt_ - copyBase_);
  copyAt_ += size + 1;
  copyFree_ -= size + 1;
  return {copySource_, offset};
}

void Decoder::DecodeFrame(const RawFrame& raw) {
  const FrameBuffer& b = buffer_;
  SourceId source = kNoSource;
  uint64_t offset = 0;
  if (raw.bytes) {
    if (raw.source == kNoSource) {
      std::tie(source, offset) = CopyRaw(raw.bytes, raw.size);
    } else {
      source = raw.source;
    }
    if (source != usedSource_) {
      Source& used = SourceAt(source);
      used.used = true;
      usedSource_ = source;
      usedBytes_ = used.kept.bytes.data();
    }
    if (raw.source != kNoSource) offset = static_cast<uint64_t>(raw.bytes - usedBytes_);
  }

  const size_t index = frames_.size();
  // A new segment when the source changes or the numbering does not follow
  // on (a new file or load).
  const Segment* last = segments_.empty() ? nullptr : &segments_.back();
  if (!last || last->source != source ||
      last->firstNumber + (index - last->firstFrame) != state_.FrameCount) {
    segments_.push_back({index, state_.FrameCount, source});
    if (source != kNoSource) hexRuns_.emplace_back(hexLines_, index);
  }
  if (source != kNoSource) ++hexLines_;

  FrameRecord rec{};
  rec.time = state_.Rx.Ref(times_);
  rec.rawOffset = offset;
  rec.counter = b[kCounterPos];
  rec.payload = b[kPayloadPos];
  rec.message = b[kMessagePos];
  const FrameKind& kind = KindOf(b[kPayloadPos], b[kMessagePos]);
  if (kind.typeLine) ++typeFrames_;
  const MessageDef* msg = kind.message;
  if (msg && msg->isText) {
    frames_.push_back(rec);
    textMessage_.clear();
    for (int p = msg->textFirst; p <= msg->textLast; ++p)
      if (b[p] < 127) textMessage_.push_back(static_cast<char>(b[p]));
    return;
  }
  // Field values are read back from the frame's own bytes when they hold
  // every field; otherwise they are kept.
  rec.stored = msg && (source == kNoSource || raw.length < kind.lastPosition);
  frames_.push_back(rec);
  if (!msg) return;
  if (rec.stored) {
    storedIndex_.push_back({index, storedRaws_.size()});
    for (const FieldDef& f : msg->fields) storedRaws_.push_back(ReadField(b, f));
  }
  const uint8_t bit = static_cast<uint8_t>(1u << kind.messageIndex);
  if (fullMessages_ & bit) {
    // Every history of this message is full: all its samples are dropped.
    droppedSamples_ += msg->fields.size();
    return;
  }
  bool allFull = true;
  for (const FieldDef& f : msg->fields) {
    // A full history drops the sample: no need to read or convert it.
    if (store_.IsFull(f.channel)) {
      ++droppedSamples_;
      continue;
    }
    store_.AppendSample(f.channel, StoredValue(f, ReadField(b, f)), rec.time);
    if (!store_.IsFull(f.channel)) allFull = false;
  }
  if (allFull) fullMessages_ |= bit;
}

const Decoder::Segment& Decoder::SegmentOf(size_t frame) const {
  // The last segment starting at or before `frame`.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), frame,
                             [](size_t f, const Segment& s) { return f < s.firstFrame; });
  return *--it;
}

FrameView Decoder::Frame(size_t frame) const {
  const FrameRecord& r = frames_[frame];
  const Segment& s = SegmentOf(frame);
  return {s.firstNumber + static_cast<uint32_t>(frame - s.firstFrame), r.time,
          static_cast<uint8_t>(r.counter), static_cast<uint8_t>(r.payload),
          static_cast<uint8_t>(r.message)};
}

std::span<const uint8_t> Decoder::RawBytes(size_t frame) const {
  const Segment& s = SegmentOf(frame);
  if (s.source == kNoSource) return {};
  const std::span<const uint8_t> all = SourceAt(s.source).kept.bytes;
  const uint8_t* p = all.data() + frames_[frame].rawOffset;
  const uint8_t* end = all.data() + all.size();
  return {p, FindFend(p, end)};
}

FrameFields Decoder::Fields(size_t frame) const {
  FrameFields out;
  const FrameRecord& r = frames_[frame];
  const FrameKind& kind = KindOf(static_cast<uint8_t>(r.payload), static_cast<uint8_t>(r.message));
  const MessageDef* msg = kind.message;
  if (!msg || msg->isText) return out;
  if (r.stored) {
    // Binary search of the frame in the index of kept values.
    size_t lo = storedFirst_, hi = storedIndex_.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (storedIndex_[mid].frame < frame)
        lo = mid + 1;
      else
        hi = mid;
    }
    size_t at = storedIndex_[lo].first;
    for (const FieldDef& f : msg->fields) out.values_[out.count_++] = {&f, storedRaws_[at++]};
    return out;
  }
  // The frame's own bytes hold every field: read them where they are kept,
  // or undo the escapes up to the last field first. Either way only the
  // frame's first bytes are touched, as the frame is at least that long.
  const Segment& s = SegmentOf(frame);
  const std::span<const uint8_t> all = SourceAt(s.source).kept.bytes;
  const uint8_t* p = all.data() + r.rawOffset;
  const uint8_t* const end = all.data() + all.size();
  const size_t last = kind.lastPosition;
  struct OneBased {  // position q at index q - 1
    const uint8_t* bytes;
    uint8_t operator[](int q) const { return bytes[q - 1]; }
  };
  const uint8_t* const head = p + std::min(last, static_cast<size_t>(end - p));
  if (FindEither(p, head, kFesc, kFesc) == head) {
    for (const FieldDef& f : msg->fields)
      out.values_[out.count_++] = {&f, ReadField(OneBased{p}, f)};
    return out;
  }
  uint8_t positions[kFrameBufferSize + 1];
  for (size_t q = 1; q <= last && p < end; ++q) positions[q] = TakeKissByte(p, end);
  for (const FieldDef& f : msg->fields) out.values_[out.count_++] = {&f, ReadField(positions, f)};
  return out;
}

std::span<const uint8_t> Decoder::HexLineBytes(size_t line) const {
  if (line >= hexLines_ || line < firstHexLine_) return {};
  auto it = std::upper_bound(hexRuns_.begin(), hexRuns_.end(), line,
                             [](size_t l, const auto& run) { return l < run.first; });
  --it;
  return RawBytes(it->second + (line - it->first));
}

void Decoder::ScanTypeLines(size_t end) const {
  for (; typeIndexScanned_ < end; ++typeIndexScanned_) {
    const FrameRecord& r = frames_[typeIndexScanned_];
    if (KindOf(static_cast<uint8_t>(r.payload), static_cast<uint8_t>(r.message)).typeLine)
      typeIndex_.push_back(typeIndexScanned_);
  }
}

TypeListEntry Decoder::TypeListAt(size_t entry) const {
  const auto at = std::lower_bound(censusAt_.begin(), censusAt_.end(), entry);
  const size_t censusBefore = censusBase_ + static_cast<size_t>(at - censusAt_.begin());
  if (at != censusAt_.end() && *at == entry) return {&census_[censusBefore - censusBase_], 0};
  const size_t wanted = entry - censusBefore;  // among the frames with a type line
  while (typeIndexBase_ + typeIndex_.size() <= wanted && typeIndexScanned_ < frames_.size())
    ScanTypeLines(std::min(frames_.size(), typeIndexScanned_ + 4096));
  return {nullptr, typeIndex_[wanted - typeIndexBase_]};
}

std::vector<CensusEntry> Decoder::AddCensus() {
  std::vector<CensusEntry> added;
  for (int ch = 0; ch < kChannelSlots; ++ch) {
    const int count = store_.Count(ch);
    if (count <= 0) continue;
    censusAt_.push_back(TypeListSize());
    census_.push_back({ch, count});
    added.push_back({ch, count});
  }
  return added;
}

void Decoder::ForgetBefore(size_t frame) {
  frame = std::min(frame, frames_.size());
  if (frame <= firstFrame_) return;
  firstFrame_ = frame;
  ForgetTypeEntries();  // reads the records of the frames it forgets
  frames_.DropBefore(frame);

  // Segments: keep the one that holds the first frame kept.
  size_t keep = 0;
  while (keep + 1 < segments_.size() && segments_[keep + 1].firstFrame <= frame) ++keep;
  segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(keep));

  // Hex dump lines: the first one whose frame is kept.
  size_t run = 0;
  while (run + 1 < hexRuns_.size() && hexRuns_[run + 1].second <= frame) ++run;
  hexRuns_.erase(hexRuns_.begin(), hexRuns_.begin() + static_cast<std::ptrdiff_t>(run));
  if (!hexRuns_.empty()) {
    // Frames of a run follow one another, each with its line, up to the next
    // run (or the last line).
    const auto [line, first] = hexRuns_.front();
    const size_t end = hexRuns_.size() > 1 ? hexRuns_[1].first : hexLines_;
    firstHexLine_ =
        std::max(firstHexLine_, std::min(end, line + (frame > first ? frame - first : 0)));
  }

  // Kept field values.
  while (storedFirst_ < storedIndex_.size() && storedIndex_[storedFirst_].frame < frame)
    ++storedFirst_;
  storedIndex_.DropBefore(storedFirst_);
  storedRaws_.DropBefore(storedFirst_ < storedIndex_.size() ? storedIndex_[storedFirst_].first
                                                            : storedRaws_.size());

  ForgetSources();
}

void Decoder::ForgetTypeEntries() {
  // The type list keeps the entries from the first kept frame's on.
  ScanTypeLines(firstFrame_);
  while (!typeIndex_.empty() && typeIndex_.front() < firstFrame_) {
    typeIndex_.pop_front();
    ++typeIndexBase_;
  }
  // Type frame number typeIndexBase_ is the first kept; its place in the
  // list counts the census lines added before it.
  size_t entry = typeIndexBase_ + censusBase_;
  for (size_t c = 0; c < censusAt_.size() && censusAt_[c] <= entry; ++c) ++entry;
  while (!censusAt_.empty() && censusAt_.front() < entry) {
    censusAt_.pop_front();
    census_.pop_front();
    ++censusBase_;
  }
  firstTypeEntry_ = std::max(firstTypeEntry_, std::min(entry, TypeListSize()));
}

void Decoder::ForgetSources() {
  // Sources older than every kept segment's and than the block copies go
  // into are no longer needed.
  SourceId keep = copySource_;
  for (const Segment& seg : segments_)
    if (seg.source != kNoSource) keep = std::min(keep, seg.source);
  while (!sources_.empty() && sourceBase_ < keep) {
    if (sourceBase_ == usedSource_) usedSource_ = kNoSource;
    sources_.pop_front();
    ++sourceBase_;
  }
}

}  // namespace vorna3
