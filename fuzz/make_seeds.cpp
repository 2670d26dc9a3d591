// Writes the seed inputs of the fuzz targets: short passes with one frame of
// every kind, and hand-made streams with escapes, cut frames and odd lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture_builder.h"

using namespace vorna3::fixture;
namespace fs = std::filesystem;

namespace {

void Save(const fs::path& file, const void* data, size_t size) {
  std::ofstream(file, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The first frame of every kind in a pass, in pass order.
std::vector<PassEvent> OneOfEachKind() {
  std::vector<PassEvent> out;
  std::vector<bool> seen(8, false);
  for (PassEvent& e : BuildPass()) {
    const auto k = static_cast<size_t>(e.kind);
    if (!seen[k]) {
      seen[k] = true;
      out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <corpus dir>\n");
    return 2;
  }
  const fs::path kiss = fs::path(argv[1]) / "kiss";
  const fs::path log = fs::path(argv[1]) / "serverlog";
  fs::create_directories(kiss);
  fs::create_directories(log);

  const std::vector<PassEvent> kinds = OneOfEachKind();
  const std::vector<uint8_t> ms = PassToKiss(kinds);
  const std::vector<uint8_t> text = PassToKiss(kinds, TimestampForm::kText);
  Save(kiss / "kinds_ms.kss", ms.data(), ms.size());
  Save(kiss / "kinds_text.kss", text.data(), text.size());

  // Garbage before the first FEND, FEND pairs, every escape form, a timestamp
  // of odd length and a frame cut off by the end of the file.
  KissWriter w;
  const uint8_t lead[] = {0x41, 0xDB, 0xDC, kFend, kFend, kFend};
  w.Raw(lead);
  w.TimestampMs(UtcMs(2024, 5, 17, 9, 41, 23));
  const uint8_t power[] = {0xC0, 0x00, 0xDB, 0x03, 0x10, 0x03};
  w.Frame(kCommandData, TelemetryFrame(0xC0, kPayloadEps, kMsgEpsPower, power));
  w.TimestampText("2024-05-17 09:41");
  const uint8_t loneEscape[] = {kFend, 0x00, 0x82, 0xDB, 0x41, 0xDB, kFend, 0x09, 0x01};
  w.Raw(loneEscape);
  const uint8_t cut[] = {kFend, 0x00, 0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x05, 0x60, 0x03, 0x0A};
  w.Raw(cut);
  Save(kiss / "escapes_cut.kss", w.Bytes().data(), w.Bytes().size());

  const std::string lf = PassToServerLog(kinds);
  const std::string crlf = PassToServerLog(kinds, LineEnd::kCrLf);
  Save(log / "kinds_lf.log", lf.data(), lf.size());
  Save(log / "kinds_crlf.log", crlf.data(), crlf.size());

  // Short lines, odd-length and lowercase hex, escapes at the end of a line,
  // no final line end.
  ServerLogWriter odd;
  odd.RawLine("");
  odd.RawLine("2024-05-17 09:41:23");
  odd.RawLine("2024-05-17 09:41:24 82A0A4A640056003");
  odd.RawLine("2024-05-17 09:41:25 82a0a4a6400560030a00002ef012e803DBDCDBDDDB");
  odd.RawLine("2024-05-17 09:41:26 82A0A4A6400560030A00002EF012E8030");
  odd.RawLine("x 0x82A0 &H12 zz");
  std::string oddText = odd.Text() + "2024-05-17 09:41:27 82A0A4A640DBDC6003";
  Save(log / "odd_lines.log", oddText.data(), oddText.size());
  return 0;
}
