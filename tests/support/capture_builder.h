// Builds VORNA-3 capture fixtures: telemetry frames, KISS streams, server logs and
// whole synthetic passes. Used by the tests, the benchmarks and vorna3-make-samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorna3::fixture {

// Payload ids.
inline constexpr uint8_t kPayloadObc = 5;
inline constexpr uint8_t kPayloadFile = 19;
inline constexpr uint8_t kPayloadBeacon = 25;
inline constexpr uint8_t kPayloadStrx = 33;
inline constexpr uint8_t kPayloadEps = 46;
inline constexpr uint8_t kPayloadAutomation = 51;
inline constexpr uint8_t kPayloadWod = 55;
inline constexpr uint8_t kPayloadAdcs = 77;
inline constexpr uint8_t kPayloadSolar = 126;

// Message ids of the decoded messages.
inline constexpr uint8_t kMsgObcHousekeeping = 1;
inline constexpr uint8_t kMsgObcText = 176;
inline constexpr uint8_t kMsgStrxStatus = 240;
inline constexpr uint8_t kMsgEpsPower = 240;
inline constexpr uint8_t kMsgEpsSwitches = 244;

// KISS framing bytes and command bytes.
inline constexpr uint8_t kFend = 0xC0;
inline constexpr uint8_t kFesc = 0xDB;
inline constexpr uint8_t kTfend = 0xDC;
inline constexpr uint8_t kTfesc = 0xDD;
inline constexpr uint8_t kCommandData = 0;
inline constexpr uint8_t kCommandTimestamp = 9;

// Offsets inside the frame proper (the bytes after the KISS command byte).
inline constexpr size_t kCounterOffset = 5;
inline constexpr size_t kPayloadOffset = 12;
inline constexpr size_t kMessageOffset = 13;
inline constexpr size_t kFieldsOffset = 16;
inline constexpr size_t kObcTextLength = 41;

// Little-endian writers appending to `out`.
void PutU8(std::vector<uint8_t>& out, uint8_t v);
void PutS8(std::vector<uint8_t>& out, int8_t v);
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutS16(std::vector<uint8_t>& out, int16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);

// The frame proper (without the KISS command byte): fixed header with the telemetry
// signature, counter, payload and message ids, then `fieldBytes`.
std::vector<uint8_t> TelemetryFrame(uint8_t counter, uint8_t payload, uint8_t message,
                                    std::span<const uint8_t> fieldBytes);

// Field bytes of the decoded messages, built from typed raw values.
struct ObcHousekeeping {  // OBC msg 1
  uint8_t softwareIdent = 0x23;
  uint32_t uptimeS = 0;
  uint16_t batteryRaw = 0;
  uint16_t currentRaw = 0;
  uint8_t safeMode = 0;
  uint8_t safeReason = 0;
  uint32_t unixTimeS = 0;
  uint8_t rebootNumber = 0;
  uint8_t rebootCause = 0;
  std::vector<uint8_t> Fields() const;
};

struct StrxStatus {  // STRx msg 240
  int8_t rssi = 0;
  int16_t freqDeviation = 0;
  int16_t uplinkCount = 0;
  uint16_t downlinkCount = 0;
  std::vector<uint8_t> Fields() const;
};

struct EpsPower {  // EPS msg 240
  int16_t busCurrentRaw = 0;
  int16_t busVoltageRaw = 0;
  int16_t boardTempRaw = 0;
  std::vector<uint8_t> Fields() const;
};

struct EpsSwitches {  // EPS msg 244
  uint8_t s1State = 0;
  uint16_t s1CurrentRaw = 0;
  uint16_t s1VoltageRaw = 0;
  uint8_t s2State = 0;
  uint16_t s2CurrentRaw = 0;
  uint16_t s2VoltageRaw = 0;
  std::vector<uint8_t> Fields() const;
};

// OBC msg 176 fields: exactly 41 bytes, `text` truncated or padded with `filler`.
// Bytes >= 127 in `text` are copied as they are (the decoder must drop them).
std::vector<uint8_t> ObcText(std::string_view text, uint8_t filler = ' ');

// Appends KISS frames to a byte stream.
class KissWriter {
 public:
  // C0, command byte and `bytes` escaped, C0.
  void Frame(uint8_t command, std::span<const uint8_t> bytes);
  // Timestamp frame: command 9, milliseconds since the epoch as 8 bytes big-endian.
  void TimestampMs(uint64_t msSinceEpoch);
  // Legacy timestamp frame: command 9 followed by the text ("YYYY-MM-DD HH:MM:SS").
  void TimestampText(std::string_view text);
  // Bytes appended as they are, for hand-made malformed streams.
  void Raw(std::span<const uint8_t> bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

enum class LineEnd { kLf, kCrLf };

// Builds a server log: one frame per line as time, space, escaped uppercase hex.
class ServerLogWriter {
 public:
  explicit ServerLogWriter(LineEnd lineEnd = LineEnd::kLf) : lineEnd_(lineEnd) {}
  // `frame` is the frame proper (no command byte); it is KISS-escaped before hexing.
  void Line(std::string_view time19, std::span<const uint8_t> frame);
  // `line` plus the line end, as it is.
  void RawLine(std::string_view line);
  std::string Text() const { return text_; }

 private:
  LineEnd lineEnd_;
  std::string text_;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// Milliseconds since the epoch of a UTC calendar time (from 1970 on).
constexpr uint64_t UtcMs(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                         unsigned ms = 0) {
  return static_cast<uint64_t>(DaysFromCivil(y, mo, d)) * 86400000ull +
         ((h * 60ull + mi) * 60ull + s) * 1000ull + ms;
}
// "YYYY-MM-DD HH:MM:SS" in UTC, seconds truncated.
std::string FormatUtc(uint64_t msSinceEpoch);

// A synthetic satellite pass.
enum class PassFrameKind {
  kObcHousekeeping,
  kObcText,
  kStrxStatus,
  kEpsPower,
  kEpsSwitches,
  kBeacon,
  kOtherPayload,    // known payload that is not decoded (File, Automation, WOD, ADCS, Solar)
  kUnknownPayload,  // payload id 99
};

struct PassEvent {
  uint64_t receivedMs;
  PassFrameKind kind;
  std::vector<uint8_t> frame;  // frame proper, without the command byte
};

struct PassOptions {
  uint32_t seed = 3;
  int minutes = 14;
  uint64_t startMs = UtcMs(2024, 5, 17, 9, 41, 23, 417);
  uint8_t firstCounter = 170;  // wraps through 0xC0, 0xDB and 255 -> 0 during the pass
};

// Frames every 1 to 3 s with slowly varying values; fully determined by the options.
std::vector<PassEvent> BuildPass(const PassOptions& options = {});

enum class TimestampForm { kMilliseconds, kText };

// KISS capture: a timestamp frame before every data frame.
std::vector<uint8_t> PassToKiss(std::span<const PassEvent> pass,
                                TimestampForm form = TimestampForm::kMilliseconds);
// Server log: each frame with its reception time text.
std::string PassToServerLog(std::span<const PassEvent> pass, LineEnd lineEnd = LineEnd::kLf);

enum class BenchMix {
  kTelemetryDense,  // EPS 240, EPS 244, STRx 240, OBC 1 in turn
  kNonTelemetry,    // 60..100-byte frames without the telemetry signature
};

// KISS capture of at least `minBytes`, a timestamp frame before every frame.
std::vector<uint8_t> BuildBenchCapture(size_t minBytes, BenchMix mix);

}  // namespace vorna3::fixture
