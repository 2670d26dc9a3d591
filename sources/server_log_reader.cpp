#include "sources/server_log_reader.h"

#include <algorithm>
#include <vector>

#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool HasPrefix(std::string_view text, char a, char b) {
  return text.size() >= 2 && text[0] == a && (text[1] == b || text[1] == b + ('a' - 'A'));
}

constexpr size_t kTimeLength = 19;
constexpr size_t kHexStart = 20;  // character 21

}  // namespace

int32_t ParseHex(std::string_view text) {
  if (HasPrefix(text, '0', 'X') || HasPrefix(text, '&', 'H')) text.remove_prefix(2);
  uint64_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = value << 4 | static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return 0;
    any = true;
  }
  return any ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
}

void ReadServerLogText(Decoder& d, std::string_view text, FrameTap* tap) {
  d.State().FrameCount = 0;
  std::string hex;  // the escape-free hex text of one line, reused
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      // The piece after the last LF; nothing when the file ends with an LF.
      if (pos == text.size()) break;
      lf = text.size();
    }
    const std::string_view line = text.substr(pos, lf - pos);
    pos = lf + 1;

    d.State().Rx.SetText(line.substr(0, kTimeLength));
    if (line.size() <= kHexStart) continue;
    const std::string_view raw = line.substr(kHexStart);

    // Undo the KISS escapes pair by pair: DB DD -> DB, DB DC -> C0.
    hex.clear();
    for (size_t i = 0; i < raw.size(); i += 2) {
      const std::string_view pair = raw.substr(i, 2);
      if (pair == "DB" && i + 4 <= raw.size()) {
        const std::string_view next = raw.substr(i + 2, 2);
        if (next == "DD" || next == "DC") {
          hex += next == "DD" ? "DB" : "C0";
          i += 2;
          continue;
        }
      }
      hex += pair;
    }

    // n = L / 2 + 2, halves rounded to the even neighbour; slices past the
    // end of the text write 0. Bytes past position 512 are not stored.
    const size_t length = hex.size();
    size_t n = length / 2 + 2;
    if (length % 2 == 1 && n % 2 == 1) ++n;
    const size_t last = std::min<size_t>(n, kFrameBufferSize - 1);
    const std::string_view h = hex;
    for (size_t i = 1; i <= last; ++i) {
      const size_t at = 2 * i - 2;
      const std::string_view slice = at < length ? h.substr(at, 2) : std::string_view();
      d.Buffer().Set(static_cast<int>(i + 1), static_cast<uint8_t>(ParseHex(slice)));
    }
    const bool telemetry =
        d.AcceptFrame(RawFrame{});  // no hex dump line: the field values are kept
    if (tap) {
      TakenFrame f;
      f.bytes = {d.Buffer().At(2), std::min((length + 1) / 2, last)};
      f.telemetry = telemetry;
      tap->Taken(f);
    }
  }
}

bool ReadServerLog(Decoder& d, const std::string& path, std::string& error, FrameTap* tap) {
  KeptBytes file;
  if (!OpenFileBytes(path, file, error)) return false;
  ReadServerLogText(d, {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()}, tap);
  return true;
}

bool ReadServerLog(Decoder& d, const std::string& path, std::string& error) {
  return ReadServerLog(d, path, error, nullptr);
}

}  // namespace vorna3
