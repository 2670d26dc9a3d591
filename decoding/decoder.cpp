#include "decoding/decoder.h"

#include <algorithm>
#include <cstdio>

#include "decoding/kiss_bytes.h"

namespace vorna3 {

namespace {

// Appends `value` left-aligned in a field of `width` characters.
void AppendPadded(std::string& out, uint64_t value, size_t width) {
  const size_t start = out.size();
  AppendDecimal(out, value);
  const size_t len = out.size() - start;
  if (len < width) out.append(width - len, ' ');
}

}  // namespace

void RxTimestamp::SetText(std::string_view text) {
  if (text.size() > TimeTable::kMaxLength) text = text.substr(0, TimeTable::kMaxLength);
  kind_ = Kind::Text;
  length_ = static_cast<uint8_t>(text.size());
  std::memcpy(text_, text.data(), text.size());
  interned_ = false;
}

void RxTimestamp::SetUnixMillis(uint64_t ms) {
  kind_ = Kind::UnixMillis;
  ms_ = ms;
  interned_ = false;
}

std::string RxTimestamp::Text() const {
  if (kind_ == Kind::Text) return std::string(text_, length_);
  char buf[TimeTable::kMaxLength];
  FormatUtcSeconds(ms_ / 1000, buf);
  return std::string(buf, sizeof buf);
}

TimeId RxTimestamp::Id(TimeTable& times) {
  if (!interned_) {
    if (kind_ == Kind::Text) {
      id_ = times.Intern({text_, length_});
    } else {
      id_ = times.InternUtcSeconds(ms_ / 1000);
    }
    interned_ = true;
  }
  return id_;
}

void Decoder::ResetChannels() {
  store.ResetChannels();
  state.FrameCount = 0;
}

static int32_t ReadRaw(const FrameBuffer& b, const FieldDef& f) {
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

void DecodeFrame(Decoder& d, const RawFrameRef& raw) {
  const FrameBuffer& b = d.buffer;
  const size_t index = d.frames.size();
  // A new segment when the source changes or the numbering does not follow
  // on (a new file or load).
  const FrameSegment* last = d.segments.empty() ? nullptr : &d.segments.back();
  if (!last || last->source != raw.source ||
      last->firstNumber + (index - last->firstFrame) != d.state.FrameCount) {
    d.segments.push_back({index, d.state.FrameCount, raw.source});
    if (raw.source != RawFrameRef::kNoSource) d.hexRuns.emplace_back(d.hexLines, index);
  }
  if (raw.source != RawFrameRef::kNoSource) ++d.hexLines;

  FrameRecord rec;
  rec.rawOffset = raw.offset;
  rec.time = d.state.Rx.Id(d.times);
  rec.counter = b[kCounterPos];
  rec.payload = b[kPayloadPos];
  rec.message = b[kMessagePos];
  d.frames.push_back(rec);
  const PayloadDef* payload = FindPayload(rec.payload);
  if (!payload || !payload->typeText.empty()) d.typeList.push_back(static_cast<uint32_t>(index));

  const MessageDef* msg = FindMessage(rec.payload, rec.message);
  if (!msg) return;
  if (msg->isText) {
    d.textMessage.clear();
    for (int p = msg->textFirst; p <= msg->textLast; ++p)
      if (b[p] < 127) d.textMessage.push_back(static_cast<char>(b[p]));
    return;
  }
  for (const FieldDef& f : msg->fields) {
    const int32_t r = ReadRaw(b, f);
    d.rowRaw.push_back(r);
    // A full history drops the sample: no need to convert it.
    if (d.store.IsFull(f.channel))
      ++d.droppedSamples;
    else
      d.store.AppendSample(f.channel, FieldValue(f, r), rec.time);
  }
}

namespace {
// The segment that holds frame `frame` (the last one starting at or before it).
const FrameSegment& SegmentOf(const Decoder& d, size_t frame) {
  auto it = std::upper_bound(d.segments.begin(), d.segments.end(), frame,
                             [](size_t f, const FrameSegment& s) { return f < s.firstFrame; });
  return *--it;
}
}  // namespace

uint32_t FrameNumber(const Decoder& d, size_t frame) {
  const FrameSegment& s = SegmentOf(d, frame);
  return s.firstNumber + static_cast<uint32_t>(frame - s.firstFrame);
}

size_t HexLineFrame(const Decoder& d, size_t line) {
  auto it = std::upper_bound(d.hexRuns.begin(), d.hexRuns.end(), line,
                             [](size_t l, const auto& run) { return l < run.first; });
  --it;
  return it->second + (line - it->first);
}

std::span<const FieldDef> FieldsOf(const FrameRecord& f) {
  const MessageDef* msg = FindMessage(f.payload, f.message);
  return msg ? msg->fields : std::span<const FieldDef>();
}

void AppendFrameLogLine(std::string& out, const Decoder& d, size_t frame) {
  const FrameRecord& f = d.frames[frame];
  AppendPadded(out, FrameNumber(d, frame), 4);
  out += " | ";
  out += d.times.Text(f.time);
  out += " | counter: ";
  AppendPadded(out, f.counter, 3);
  out += " | payload ID: ";
  AppendPadded(out, f.payload, 3);
  out += " | message ID: ";
  AppendPadded(out, f.message, 3);
  const PayloadDef* payload = FindPayload(f.payload);
  out += payload ? payload->logName : kUnknownLogName;
  out += PlainHex(f.message);
}

std::string FrameLogLine(const Decoder& d, size_t frame) {
  std::string out;
  AppendFrameLogLine(out, d, frame);
  return out;
}

std::string FrameTypeLine(const Decoder& d, size_t entry) {
  const uint32_t e = d.typeList[entry];
  if (e & Decoder::kCensusLine) return d.censusLines[e & ~Decoder::kCensusLine];
  const FrameRecord& f = d.frames[e];
  const PayloadDef* payload = FindPayload(f.payload);
  if (payload) return std::string(payload->typeText) + PlainHex(f.message);
  return PlainHex(f.payload) + std::string(kUnknownTypeText) + PlainHex(f.message);
}

namespace {
// The raw bytes of hex line `line`'s frame, command byte first.
std::pair<const uint8_t*, const uint8_t*> RawFrame(const Decoder& d, size_t line) {
  const size_t frame = HexLineFrame(d, line);
  const RawSource& src = d.rawSources[SegmentOf(d, frame).source];
  const uint8_t* p = src.bytes.get() + d.frames[frame].rawOffset;
  const uint8_t* bufferEnd = src.bytes.get() + src.size;
  const auto* fend = static_cast<const uint8_t*>(std::memchr(p, kFend, bufferEnd - p));
  return {p, fend ? fend : bufferEnd};
}
}  // namespace

size_t HexLineRawLength(const Decoder& d, size_t line) {
  if (line >= HexLineCount(d)) return 0;
  const auto [p, end] = RawFrame(d, line);
  return static_cast<size_t>(end - p);
}

void AppendHexLine(std::string& out, const Decoder& d, size_t line) {
  if (line >= HexLineCount(d)) return;
  auto [p, end] = RawFrame(d, line);
  bool first = true;  // the command byte is left out
  while (p < end) {
    const uint8_t c = TakeKissByte(p, end);
    if (first) {
      first = false;
      continue;
    }
    const char hex[3] = {kHexDigits[c >> 4], kHexDigits[c & 15], ' '};
    out.append(hex, 3);
  }
}

std::string HexLine(const Decoder& d, size_t line) {
  std::string out;
  AppendHexLine(out, d, line);
  return out;
}

std::vector<std::string> RunCensus(Decoder& d) {
  std::vector<std::string> lines;
  for (int ch = 0; ch < kChannelSlots; ++ch) {
    const int count = d.store.Count(ch);
    if (count <= 0) continue;
    const ChannelDef* def = FindChannel(ch);
    std::string line = std::to_string(ch) + " | " + std::string(def ? def->name : "") + " | " +
                       std::to_string(count);
    d.typeList.push_back(Decoder::kCensusLine | static_cast<uint32_t>(d.censusLines.size()));
    d.censusLines.push_back(line);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vorna3
