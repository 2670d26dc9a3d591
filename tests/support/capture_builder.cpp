/*
 * Builds synthetic test captures: telemetry frames made of a fixed header template plus
 * little-endian fields, KISS byte streams with escaping and timestamp frames, and server-log text
 * in which each frame is KISS-escaped and then written as uppercase hex. BuildPass plays a seeded,
 * repeatable pass. It mixes frame kinds, moves the readings by bounded random walks and places
 * one-off frames at fixed fractions of the pass. PassToKiss and PassToServerLog render that same
 * pass in either format. BuildBenchCapture writes a KISS stream of at least a requested size
 * straight into a preallocated buffer. EscapeInto is shared by every writer, so all outputs escape
 * FEND and FESC the same way.
 */
#include "support/capture_builder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace vorna3::fixture {
namespace {

// Free header bytes: an address-like prefix ("VORNA" shifted left, as in AX.25) and
// fixed link bytes. None of them is a KISS framing byte (0xC0, 0xDB).
constexpr std::array<uint8_t, kFieldsOffset> kHeaderTemplate = {
    0xAC, 0x9E, 0xA4, 0x9C, 0x82,  // address-like
    0x00,                          // counter
    0x60, 0x61,                    // link bytes
    3,    10,                      // signature
    0x01, 0x02,                    // link bytes
    0x00, 0x00,                    // payload, message
    18,                            // signature
    0x00,                          // spare
};

// Writes b at p with KISS escaping and returns the position after it: FEND becomes FESC TFEND,
// FESC becomes FESC TFESC, and any other byte goes out as is, so p must have room for two bytes.
inline uint8_t* EscapeInto(uint8_t* p, uint8_t b) {
  if (b == kFend) {
    *p++ = kFesc;
    *p++ = kTfend;
  } else if (b == kFesc) {
    *p++ = kFesc;
    *p++ = kTfesc;
  } else {
    *p++ = b;
  }
  return p;
}

// Escapes through a two-byte scratch buffer, then appends the one or two bytes EscapeInto wrote.
void AppendEscaped(std::vector<uint8_t>& out, uint8_t b) {
  uint8_t tmp[2];
  out.insert(out.end(), tmp, EscapeInto(tmp, b));
}

// Portable draws from std::mt19937, whose output sequence is fixed by the standard
// (unlike the standard distributions).
class Rng {
 public:
  // The engine is seeded directly, so one seed yields the same draws on every standard library.
  explicit Rng(uint32_t seed) : engine_(seed) {}
  // Uniform integer in [lo, hi].
  int Int(int lo, int hi) {
    // Widened to 64 bits so that hi - lo + 1 cannot overflow, even for the full int range.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    // Scales a 32-bit draw into [0, span) by multiplying and keeping the top 32 bits, then adds
    // lo: for Int(-2, 2) span is 5, a draw of 2^31 gives (2^31 * 5) >> 32 = 2, and -2 + 2 = 0.
    return lo + static_cast<int>((static_cast<uint64_t>(engine_()) * span) >> 32);
  }
  // True with chance 1 in n, when the draw over 0..n-1 lands on 0.
  bool OneIn(int n) { return Int(0, n - 1) == 0; }
  // Takes the top 8 bits of the draw.
  uint8_t Byte() { return static_cast<uint8_t>(engine_() >> 24); }

 private:
  std::mt19937 engine_;
};

// A value doing a bounded random walk.
struct Walk {
  // The current value, its inclusive bounds and the largest change allowed per step.
  int value, lo, hi, step;
  int Next(Rng& rng) {
    // Moves by up to step either way, then clamps: busVoltage at 900 with step 2 goes to 898..902
    // and never leaves 878..923.
    value = std::clamp(value + rng.Int(-step, step), lo, hi);
    return value;
  }
};

}  // namespace

void PutU8(std::vector<uint8_t>& out, uint8_t v) {
  out.push_back(v);
}
void PutS8(std::vector<uint8_t>& out, int8_t v) {
  // Keeps the two's-complement bit pattern, so -110 writes 0x92.
  out.push_back(static_cast<uint8_t>(v));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  // Little-endian: 900 (0x0384) goes out as 84 03.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutS16(std::vector<uint8_t>& out, int16_t v) {
  PutU16(out, static_cast<uint16_t>(v));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Low half first, each half little-endian, so the four bytes are little-endian as a whole.
  PutU16(out, static_cast<uint16_t>(v));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> TelemetryFrame(uint8_t counter, uint8_t payload, uint8_t message,
                                    std::span<const uint8_t> fieldBytes) {
  // The frame is the header template followed by the field bytes; only the counter, payload ID and
  // message ID are patched into the copied header, and the other header bytes stay as the template
  // has them.
  std::vector<uint8_t> frame(kFieldsOffset + fieldBytes.size());
  std::copy(kHeaderTemplate.begin(), kHeaderTemplate.end(), frame.begin());
  std::copy(fieldBytes.begin(), fieldBytes.end(), frame.begin() + kFieldsOffset);
  frame[kCounterOffset] = counter;
  frame[kPayloadOffset] = payload;
  frame[kMessageOffset] = message;
  return frame;
}

// Seventeen bytes: ident (1), uptime (4), battery (2), current (2), safe mode and reason (1 each),
// unix time (4), reboot number and cause (1 each), with the multi-byte fields little-endian.
std::vector<uint8_t> ObcHousekeeping::Fields() const {
  std::vector<uint8_t> f;
  PutU8(f, softwareIdent);
  PutU32(f, uptimeS);
  PutU16(f, batteryRaw);
  PutU16(f, currentRaw);
  PutU8(f, safeMode);
  PutU8(f, safeReason);
  PutU32(f, unixTimeS);
  PutU8(f, rebootNumber);
  PutU8(f, rebootCause);
  return f;
}

// Seven bytes: a signed RSSI byte, then frequency deviation, uplink count and downlink count as
// 16-bit little-endian values.
std::vector<uint8_t> StrxStatus::Fields() const {
  std::vector<uint8_t> f;
  PutS8(f, rssi);
  PutS16(f, freqDeviation);
  PutS16(f, uplinkCount);
  PutU16(f, downlinkCount);
  return f;
}

// Six bytes: bus current, bus voltage and board temperature as signed 16-bit little-endian raw
// values.
std::vector<uint8_t> EpsPower::Fields() const {
  std::vector<uint8_t> f;
  PutS16(f, busCurrentRaw);
  PutS16(f, busVoltageRaw);
  PutS16(f, boardTempRaw);
  return f;
}

// Ten bytes: for each switch, a state byte followed by current and voltage as 16-bit raw values.
std::vector<uint8_t> EpsSwitches::Fields() const {
  std::vector<uint8_t> f;
  PutU8(f, s1State);
  PutU16(f, s1CurrentRaw);
  PutU16(f, s1VoltageRaw);
  PutU8(f, s2State);
  PutU16(f, s2CurrentRaw);
  PutU16(f, s2VoltageRaw);
  return f;
}

std::vector<uint8_t> ObcText(std::string_view text, uint8_t filler) {
  // The result is always kObcTextLength bytes: a longer text is cut at that length, and a shorter
  // one has the rest filled with filler.
  std::vector<uint8_t> f(kObcTextLength, filler);
  std::copy_n(text.begin(), std::min(text.size(), kObcTextLength), f.begin());
  return f;
}

void KissWriter::Frame(uint8_t command, std::span<const uint8_t> bytes) {
  // Every frame gets its own opening and closing FEND, so two frames in a row meet as FEND FEND;
  // the command byte is escaped like the data.
  bytes_.push_back(kFend);
  AppendEscaped(bytes_, command);
  for (uint8_t b : bytes) AppendEscaped(bytes_, b);
  bytes_.push_back(kFend);
}

void KissWriter::TimestampMs(uint64_t msSinceEpoch) {
  std::array<uint8_t, 8> be;
  // Eight bytes, most significant first, unlike the little-endian telemetry fields: the first byte
  // is ms >> 56.
  for (int i = 0; i < 8; ++i) be[i] = static_cast<uint8_t>(msSinceEpoch >> (56 - 8 * i));
  Frame(kCommandTimestamp, be);
}

void KissWriter::TimestampText(std::string_view text) {
  // The text's own bytes form the timestamp payload, with no terminator.
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  Frame(kCommandTimestamp, std::span<const uint8_t>(p, text.size()));
}

void KissWriter::Raw(std::span<const uint8_t> bytes) {
  // No FENDs and no escaping: the bytes go in exactly as given, so tests can write shared FENDs,
  // raw escape sequences and cut-off frames.
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ServerLogWriter::Line(std::string_view time19, std::span<const uint8_t> frame) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  text_.append(time19);
  text_.push_back(' ');
  // Each frame byte is escaped first and the escaped bytes are then written as hex, so 0xC0
  // becomes DBDC and 0xDB becomes DBDD, while every other byte is one uppercase pair.
  for (uint8_t b : frame) {
    uint8_t esc[2];
    const uint8_t* escEnd = EscapeInto(esc, b);
    for (const uint8_t* p = esc; p != escEnd; ++p) {
      text_.push_back(kHex[*p >> 4]);
      text_.push_back(kHex[*p & 0xF]);
    }
  }
  // The line end follows the writer's setting, either CR LF or a bare LF.
  text_.append(lineEnd_ == LineEnd::kCrLf ? "\r\n" : "\n");
}

void ServerLogWriter::RawLine(std::string_view line) {
  // Writes the line text unchanged, for malformed lines, and ends it the same way as Line does.
  text_.append(line);
  text_.append(lineEnd_ == LineEnd::kCrLf ? "\r\n" : "\n");
}

std::string FormatUtc(uint64_t msSinceEpoch) {
  // Whole seconds only: the millisecond part is dropped.
  const int64_t secs = static_cast<int64_t>(msSinceEpoch / 1000);
  // Shifts the day count so that day 0 is 0000-03-01, which puts each leap day at the end of its
  // shifted year; 719468 is the number of days from that date to 1970-01-01.
  const int64_t z = secs / 86400 + 719468;
  const int64_t sod = secs % 86400;
  // Inverse of DaysFromCivil.
  const int64_t era = z / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Year of the era from the day of the era, correcting for the leap days every 4, 100 and 400
  // years: 135080 gives yoe = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Day of the March-based year, 306 in the example.
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March: day 306 gives mp = 10, and then d = 306 - 306 + 1 = 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Converts back to January-based months, so mp 10 becomes 1; January and February belong to the
  // next civil year, so y = 369 + 1600 + 1 = 1970, giving 1970-01-01 00:00:00.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y),
                m, d, static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                static_cast<long long>(sod % 60));
  return buf;
}

std::vector<PassEvent> BuildPass(const PassOptions& options) {
  Rng rng(options.seed);
  const uint64_t start = options.startMs;
  // A pass lasts at least one minute, even when minutes is zero or negative.
  const uint64_t duration = static_cast<uint64_t>(std::max(options.minutes, 1)) * 60000;
  const uint64_t end = start + duration;

  Walk busVoltage{900, 878, 923, 2};  // x0.0089931 V: 7.9..8.3 V
  Walk boardTemp{805, 788, 827, 1};   // x0.372434 - 273.15 degC: 20..35 degC
  Walk busCurrent{185, 150, 260, 6};  // crosses 0xC0 and 0xDB now and then
  Walk obcCurrent{320, 250, 420, 8};
  Walk s1Current{480, 440, 520, 4};     // /1.5702 mA: ~300 mA
  Walk s1Voltage{2632, 2620, 2645, 2};  // x0.0019 V: ~5.0 V
  Walk s2Current{195, 180, 210, 3};     // /1.581 mA: ~123 mA
  Walk s2Voltage{1736, 1725, 1745, 2};  // x0.001901 V: ~3.3 V
  // Uptime starts somewhere in 412000..412999 s, depending on the seed.
  const uint32_t uptimeAtStart = 412000 + static_cast<uint32_t>(rng.Int(0, 999));
  int16_t uplinkCount = 37;
  uint16_t downlinkCount = 0xDAF0;  // the high byte becomes 0xDB early in the pass
  uint8_t counter = options.firstCounter;

  // One-off frames placed at fractions (per mille) of the pass.
  struct Planned {
    int atPerMille;
    PassFrameKind kind;
    bool done;
  };
  std::array<Planned, 6> planned = {{
      {0, PassFrameKind::kObcText, false},
      {300, PassFrameKind::kUnknownPayload, false},
      {400, PassFrameKind::kEpsPower, false},  // bus current forced to 0x00C0
      {500, PassFrameKind::kObcText, false},
      {700, PassFrameKind::kUnknownPayload, false},
      {850, PassFrameKind::kObcText, false},
  }};
  static constexpr std::string_view kTexts[] = {
      "VORNA-3 HELLO FROM ORBIT",
      "VORNA-3 EPS NOMINAL BOARD 28\xB0"
      "C",  // 0xB0 is dropped by the decoder
      "VORNA-3 73 SEE YOU NEXT PASS",
  };
  int textIndex = 0;
  static constexpr uint8_t kOtherPayloads[] = {kPayloadFile, kPayloadAutomation, kPayloadWod,
                                               kPayloadAdcs, kPayloadSolar};
  static constexpr uint8_t kOtherMessages[] = {3, 1, 0, 12, 2};
  static constexpr int kOtherLengths[] = {64, 12, 56, 30, 20};

  std::vector<PassEvent> pass;
  // The first frame comes 200..900 ms into the pass and each later one 1000..3000 ms after the
  // previous, until the end.
  for (uint64_t t = start + static_cast<uint64_t>(rng.Int(200, 900)); t < end;
       t += static_cast<uint64_t>(rng.Int(1000, 3000))) {
    // Position in the pass in thousandths: 30 s into a 60 s pass gives 500.
    const int perMille = static_cast<int>((t - start) * 1000 / duration);
    // A lost frame advances both counters but emits nothing, which leaves a gap in the received
    // sequence.
    if (rng.OneIn(20)) {  // a lost frame
      ++counter;
      ++downlinkCount;
    }

    bool forced = false;
    PassFrameKind kind = PassFrameKind::kEpsPower;
    // The first unused plan whose mark has been reached takes this frame, and only one plan per
    // frame, so plans that fall due together come out in the following frames; since plan 0 is due
    // from the start, the first frame is always OBC text.
    for (Planned& p : planned) {
      if (!p.done && perMille >= p.atPerMille) {
        p.done = true;
        forced = true;
        kind = p.kind;
        break;
      }
    }
    if (!forced) {
      // Shares of the unplanned kinds out of 100: EPS power 20, EPS switches 12, STRx 18, OBC
      // housekeeping 16, beacon 16, other payloads 18. This draw happens only for unplanned
      // frames, which changes every later draw.
      const int r = rng.Int(0, 99);
      kind = r < 20   ? PassFrameKind::kEpsPower
             : r < 32 ? PassFrameKind::kEpsSwitches
             : r < 50 ? PassFrameKind::kStrxStatus
             : r < 66 ? PassFrameKind::kObcHousekeeping
             : r < 82 ? PassFrameKind::kBeacon
                      : PassFrameKind::kOtherPayload;
    }

    uint8_t payload = 0, message = 0;
    std::vector<uint8_t> fields;
    switch (kind) {
      case PassFrameKind::kObcHousekeeping: {
        payload = kPayloadObc;
        message = kMsgObcHousekeeping;
        ObcHousekeeping h;
        h.uptimeS = uptimeAtStart + static_cast<uint32_t>((t - start) / 1000);
        // Reads the walk's current voltage without stepping it: 900 * 89931 / 10000 = 8093.
        h.batteryRaw = static_cast<uint16_t>(busVoltage.value * 89931 / 10000);  // mV
        h.currentRaw = static_cast<uint16_t>(obcCurrent.Next(rng));
        h.unixTimeS = static_cast<uint32_t>(t / 1000);
        h.rebootNumber = 17;
        h.rebootCause = 2;
        fields = h.Fields();
        break;
      }
      case PassFrameKind::kObcText:
        payload = kPayloadObc;
        message = kMsgObcText;
        // The three texts are used in turn, wrapping after the third.
        fields = ObcText(kTexts[textIndex++ % std::size(kTexts)]);
        break;
      case PassFrameKind::kStrxStatus: {
        payload = kPayloadStrx;
        message = kMsgStrxStatus;
        // Signal peaks mid-pass; Doppler shift sweeps from + to -.
        const int elevation = 1000 - std::abs(2 * perMille - 1000);
        StrxStatus s;
        // RSSI rises from -108 at the ends towards -63 at mid-pass, with ±3 of noise, and is
        // clamped to -110..-60.
        s.rssi = static_cast<int8_t>(
            std::clamp(-108 + elevation * 45 / 1000 + rng.Int(-3, 3), -110, -60));
        // Deviation runs from about +3000 at the start, through 0 at mid-pass, to -3000 at the
        // end, with ±40 of noise.
        s.freqDeviation = static_cast<int16_t>(3000 - 6 * perMille + rng.Int(-40, 40));
        // On average, one STRx frame in six raises the uplink count.
        if (rng.OneIn(6)) ++uplinkCount;
        s.uplinkCount = uplinkCount;
        s.downlinkCount = downlinkCount;
        fields = s.Fields();
        break;
      }
      case PassFrameKind::kEpsPower: {
        payload = kPayloadEps;
        message = kMsgEpsPower;
        EpsPower e;
        // Only the planned EPS power frame is forced, and its bus current's low byte is FEND, so
        // that frame always holds a byte that needs escaping.
        e.busCurrentRaw = static_cast<int16_t>(forced ? 0x00C0 : busCurrent.Next(rng));
        e.busVoltageRaw = static_cast<int16_t>(busVoltage.Next(rng));
        e.boardTempRaw = static_cast<int16_t>(boardTemp.Next(rng));
        fields = e.Fields();
        break;
      }
      case PassFrameKind::kEpsSwitches: {
        payload = kPayloadEps;
        message = kMsgEpsSwitches;
        EpsSwitches s;
        // S1 trips its overcurrent flag once around the middle; S2 is off late in the pass.
        const bool overcurrent = perMille >= 450 && perMille < 520;
        const bool s2On = perMille < 650;
        s.s1State = overcurrent ? 5 : 1;
        s.s1CurrentRaw = static_cast<uint16_t>(s1Current.Next(rng) + (overcurrent ? 120 : 0));
        s.s1VoltageRaw = static_cast<uint16_t>(s1Voltage.Next(rng));
        s.s2State = s2On ? 1 : 0;
        // While S2 is off it reports zero current and a raw voltage of 0..4, and its walks do not
        // step.
        s.s2CurrentRaw = static_cast<uint16_t>(s2On ? s2Current.Next(rng) : 0);
        s.s2VoltageRaw = static_cast<uint16_t>(s2On ? s2Voltage.Next(rng) : rng.Int(0, 4));
        fields = s.Fields();
        break;
      }
      case PassFrameKind::kBeacon: {
        payload = kPayloadBeacon;
        message = 0;
        // 24 bytes: six ASCII characters, the time in seconds, the raw voltage and temperature
        // read from the walks without stepping them, a mode byte and nine random bytes.
        for (char c : std::string_view("VORNA3")) fields.push_back(static_cast<uint8_t>(c));
        PutU32(fields, static_cast<uint32_t>(t / 1000));
        PutU16(fields, static_cast<uint16_t>(busVoltage.value));
        PutU16(fields, static_cast<uint16_t>(boardTemp.value));
        PutU8(fields, 0x01);  // mode
        for (int i = 0; i < 9; ++i) fields.push_back(rng.Byte());
        break;
      }
      case PassFrameKind::kOtherPayload: {
        // One draw picks the payload, message ID and length together from the matching arrays.
        const int which = rng.Int(0, 4);
        payload = kOtherPayloads[which];
        message = kOtherMessages[which];
        for (int i = 0; i < kOtherLengths[which]; ++i) fields.push_back(rng.Byte());
        break;
      }
      case PassFrameKind::kUnknownPayload:
        // A payload ID with no known type, carrying 20 random bytes.
        payload = 99;
        message = 7;
        for (int i = 0; i < 20; ++i) fields.push_back(rng.Byte());
        break;
    }
    // The frame carries the counter before it is advanced; the uint8_t counter wraps after 255.
    pass.push_back({t, kind, TelemetryFrame(counter, payload, message, fields)});
    ++counter;
    ++downlinkCount;
  }
  return pass;
}

std::vector<uint8_t> PassToKiss(std::span<const PassEvent> pass, TimestampForm form) {
  KissWriter w;
  for (const PassEvent& e : pass) {
    // Each frame is preceded by its own timestamp frame; the text form goes through FormatUtc and
    // so keeps whole seconds only.
    if (form == TimestampForm::kMilliseconds) {
      w.TimestampMs(e.receivedMs);
    } else {
      w.TimestampText(FormatUtc(e.receivedMs));
    }
    w.Frame(kCommandData, e.frame);
  }
  return w.Bytes();
}

std::string PassToServerLog(std::span<const PassEvent> pass, LineEnd lineEnd) {
  ServerLogWriter w(lineEnd);
  // Each line's time is the event time in whole seconds.
  for (const PassEvent& e : pass) w.Line(FormatUtc(e.receivedMs), e.frame);
  return w.Text();
}

std::vector<uint8_t> BuildBenchCapture(size_t minBytes, BenchMix mix) {
  // Written through a raw pointer: one iteration appends at most 19 + 3 + 2 * 120 bytes.
  constexpr size_t kSlack = 512;
  // The loop stops only after minBytes is passed, so the last iteration starts below minBytes and
  // must still fit inside the slack.
  std::vector<uint8_t> out(minBytes + kSlack);
  uint8_t* const base = out.data();
  uint8_t* p = base;
  uint32_t lcg = 0x2545F491u;
  auto next = [&lcg] {
    lcg = lcg * 1664525u + 1013904223u;
    return lcg ^ (lcg >> 15);  // the low bits of a bare LCG repeat quickly
  };
  uint64_t t = UtcMs(2024, 5, 17, 9, 41, 23);
  uint8_t frame[128];
  for (uint32_t i = 0; static_cast<size_t>(p - base) < minBytes; ++i) {
    // next() >> 22 is 0..1023, so frames come 500..1523 ms apart.
    t += 500 + (next() >> 22);  // 0.5 .. 1.5 s apart
    *p++ = kFend;
    *p++ = kCommandTimestamp;
    // Timestamp payload: the eight time bytes, most significant first, each escaped.
    for (int k = 0; k < 8; ++k) p = EscapeInto(p, static_cast<uint8_t>(t >> (56 - 8 * k)));
    *p++ = kFend;

    size_t len = 0;
    if (mix == BenchMix::kTelemetryDense) {
      std::copy(kHeaderTemplate.begin(), kHeaderTemplate.end(), frame);
      // The counter is the low byte of the iteration number.
      frame[kCounterOffset] = static_cast<uint8_t>(i);
      uint8_t* f = frame + kFieldsOffset;
      const uint32_t r = next();
      // Writes a 16-bit value little-endian and advances f.
      auto u16 = [&f](uint32_t v) {
        *f++ = static_cast<uint8_t>(v);
        *f++ = static_cast<uint8_t>(v >> 8);
      };
      // The four kinds cycle in a fixed order, each one time in four; their field layouts match
      // ObcHousekeeping, EpsSwitches, StrxStatus and EpsPower.
      switch (i % 4) {
        case 0:  // EPS 240
          frame[kPayloadOffset] = kPayloadEps;
          frame[kMessageOffset] = kMsgEpsPower;
          // The ranges follow the pass walks: current 150..277, voltage 878..923, temperature
          // 788..827.
          u16(150 + (r & 127));
          u16(878 + (r >> 8) % 46);
          u16(788 + (r >> 16) % 40);
          break;
        case 1:  // EPS 244
          frame[kPayloadOffset] = kPayloadEps;
          frame[kMessageOffset] = kMsgEpsSwitches;
          *f++ = 1;
          u16(440 + (r & 63));
          u16(2620 + (r >> 8) % 26);
          *f++ = static_cast<uint8_t>(r >> 31);
          u16(180 + (r >> 16) % 31);
          u16(1725 + (r >> 24) % 21);
          break;
        case 2:  // STRx 240
          frame[kPayloadOffset] = kPayloadStrx;
          frame[kMessageOffset] = kMsgStrxStatus;
          *f++ = static_cast<uint8_t>(-110 + static_cast<int>(r % 51));
          // Frequency deviation is -3000..3000, written as its 16-bit two's-complement pattern.
          u16(static_cast<uint16_t>(static_cast<int>((r >> 8) % 6001) - 3000));
          // The uplink count rises by one every 64 iterations; the downlink count is the iteration
          // number cut to 16 bits.
          u16(37 + i / 64);
          u16(i);
          break;
        default: {  // OBC 1
          frame[kPayloadOffset] = kPayloadObc;
          frame[kMessageOffset] = kMsgObcHousekeeping;
          const uint32_t secs = static_cast<uint32_t>(t / 1000);
          *f++ = 0x23;
          // The uptime field and the unix time field both take the timestamp in seconds, written
          // as two 16-bit halves, low half first.
          u16(secs & 0xFFFF);
          u16(secs >> 16);
          // Battery is 8000..8255 and the following current is 250..419.
          u16(8000 + (r & 255));
          u16(250 + (r >> 8) % 170);
          *f++ = 0;
          *f++ = 0;
          u16(secs & 0xFFFF);
          u16(secs >> 16);
          *f++ = 17;
          *f++ = 2;
          break;
        }
      }
      len = static_cast<size_t>(f - frame);
    } else {
      // AX.25-like UI frame: two addresses, control 0x03, PID 0xF0, then information.
      static constexpr uint8_t kAx25Header[16] = {0x82, 0xA0, 0xA6, 0xA6, 0x40, 0x40, 0x60, 0x9C,
                                                  0x9E, 0x86, 0x82, 0xA8, 0x40, 0x61, 0x03, 0xF0};
      std::copy(std::begin(kAx25Header), std::end(kAx25Header), frame);
      // Length is 60..100 bytes, the first 16 of which are the header.
      len = 60 + next() % 41;
      // Each draw fills four bytes, lowest byte first; the inner bound stops at len when len - 16
      // is not a multiple of 4.
      for (size_t k = 16; k < len; k += 4) {
        const uint32_t r = next();
        for (size_t j = 0; j < 4 && k + j < len; ++j)
          frame[k + j] = static_cast<uint8_t>(r >> (8 * j));
      }
    }
    *p++ = kFend;
    *p++ = kCommandData;
    // Every byte is escaped, so a random information byte equal to FEND or FESC takes two bytes on
    // the wire.
    for (size_t k = 0; k < len; ++k) p = EscapeInto(p, frame[k]);
    *p++ = kFend;
  }
  // Trims the unused slack, so the result is at least minBytes long and ends with a complete data
  // frame.
  out.resize(static_cast<size_t>(p - base));
  return out;
}

}  // namespace vorna3::fixture
