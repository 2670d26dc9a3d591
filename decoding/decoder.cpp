#include "decoding/decoder.h"

#include <cstdio>

namespace vorna3 {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

void Put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// "YYYY-MM-DD " of a day since 1970-01-01.
void FormatDate(int64_t days, char out[11]) {
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  if (y > 9999) {  // 19 characters cannot hold a five-digit year
    std::memset(out, '9', 4);
  } else {
    Put2(out, static_cast<unsigned>(y / 100));
    Put2(out + 2, static_cast<unsigned>(y % 100));
  }
  out[4] = '-';
  Put2(out + 5, m);
  out[7] = '-';
  Put2(out + 8, d);
  out[10] = ' ';
}

// "YYYY-MM-DD hh:mm:ss" of a UTC instant, seconds truncated. With `day` and
// `date`, the date part is taken from there when the day is the same and
// kept there when it is not.
size_t FormatUnixMillis(uint64_t ms, char out[TimeTable::kMaxLength], uint64_t* day = nullptr,
                        char* date = nullptr) {
  const int64_t secs = static_cast<int64_t>(ms / 1000);
  const int64_t days = secs / 86400;
  const unsigned rest = static_cast<unsigned>(secs % 86400);
  if (!day) {
    FormatDate(days, out);
  } else {
    if (*day != static_cast<uint64_t>(days)) {
      FormatDate(days, date);
      *day = static_cast<uint64_t>(days);
    }
    std::memcpy(out, date, 11);
  }
  Put2(out + 11, rest / 3600);
  out[13] = ':';
  Put2(out + 14, rest / 60 % 60);
  out[16] = ':';
  Put2(out + 17, rest % 60);
  return 19;
}

double ReadField(const FrameBuffer& b, const FieldDef& f) {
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
      return ReadU32(b, f.position);
  }
  return 0;
}

// Appends `value` left-aligned in a field of `width` characters.
void AppendPadded(std::string& out, uint64_t value, size_t width) {
  const size_t start = out.size();
  AppendDecimal(out, value);
  const size_t len = out.size() - start;
  if (len < width) out.append(width - len, ' ');
}

constexpr char kHex[] = "0123456789ABCDEF";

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
  return std::string(buf, FormatUnixMillis(ms_, buf));
}

TimeId RxTimestamp::Id(TimeTable& times) {
  if (!interned_) {
    if (kind_ == Kind::Text) {
      id_ = times.Intern({text_, length_});
    } else {
      char buf[TimeTable::kMaxLength];
      id_ = times.Intern({buf, FormatUnixMillis(ms_, buf, &dateDay_, date_)});
    }
    interned_ = true;
  }
  return id_;
}

void Decoder::ResetChannels() {
  store.ResetChannels();
  state.FrameCount = 0;
}

void DecodeFrame(Decoder& d, const RawFrameRef& raw) {
  const FrameBuffer& b = d.buffer;
  FrameRecord rec;
  rec.rawOffset = raw.offset;
  rec.rawLength = raw.length;
  rec.rawSource = raw.source;
  rec.number = d.state.FrameCount;
  rec.time = d.state.Rx.Id(d.times);
  rec.valueOffset = static_cast<uint32_t>(d.rowValues.size());
  rec.counter = b[kCounterPos];
  rec.payload = b[kPayloadPos];
  rec.message = b[kMessagePos];

  const uint32_t index = static_cast<uint32_t>(d.frames.size());
  d.frames.push_back(rec);
  if (raw.source != RawFrameRef::kNoSource) d.hexFrames.push_back(index);
  const PayloadDef* payload = FindPayload(rec.payload);
  if (!payload || !payload->typeText.empty()) d.typeList.push_back(index);

  const MessageDef* msg = FindMessage(rec.payload, rec.message);
  if (!msg) return;
  if (msg->isText) {
    d.textMessage.clear();
    for (int p = msg->textFirst; p <= msg->textLast; ++p)
      if (b[p] < 127) d.textMessage.push_back(static_cast<char>(b[p]));
    return;
  }
  for (const FieldDef& f : msg->fields) {
    double value = ReadField(b, f);
    if (f.convert) value = f.convert(value);
    d.rowValues.push_back(value);
    if (!d.store.AppendSample(f.channel, value, rec.time)) ++d.droppedSamples;
  }
}

std::span<const FieldDef> FieldsOf(const FrameRecord& f) {
  const MessageDef* msg = FindMessage(f.payload, f.message);
  return msg ? msg->fields : std::span<const FieldDef>();
}

void AppendFrameLogLine(std::string& out, const Decoder& d, size_t frame) {
  const FrameRecord& f = d.frames[frame];
  AppendPadded(out, f.number, 4);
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

void AppendHexLine(std::string& out, const Decoder& d, size_t frame) {
  const FrameRecord& f = d.frames[frame];
  if (f.rawSource == RawFrameRef::kNoSource) return;
  const uint8_t* p = d.rawSources[f.rawSource].get() + f.rawOffset;
  const uint8_t* end = p + f.rawLength;
  bool first = true;  // the command byte is left out
  while (p < end) {
    uint8_t c = *p++;
    if (c == 0xDB && p < end && (*p == 0xDC || *p == 0xDD)) c = (*p++ == 0xDC) ? 0xC0 : 0xDB;
    if (first) {
      first = false;
      continue;
    }
    const char hex[3] = {kHex[c >> 4], kHex[c & 15], ' '};
    out.append(hex, 3);
  }
}

std::string HexLine(const Decoder& d, size_t frame) {
  std::string out;
  AppendHexLine(out, d, frame);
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
