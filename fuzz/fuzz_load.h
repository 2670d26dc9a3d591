// Shared by the fuzz targets: the input goes through a load command as a
// file would, and every text made from the loaded frames is rendered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "session/session.h"
#include "session/texts.h"
#include "support/temp_dir.h"

namespace vorna3::fuzz {

// One scratch file per process in a temporary folder of its own,
// overwritten by every input.
class ScratchFile {
 public:
  explicit ScratchFile(const char* suffix) : path_(dir_.File(std::string("input") + suffix)) {}

  const std::string& Write(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) __builtin_trap();  // the harness itself is broken
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path_;
  }

 private:
  support::TempDir dir_;
  std::string path_;
};

inline FileChooser Choose(const std::string& path) {
  return [&path] { return std::optional(std::vector{path}); };
}

// Frame log, frame-type list (census lines included), hex dump and the
// value fields of every sample of the selected channel.
inline size_t RenderAll(Session& s) {
  Census(s);
  const Decoder& d = s.decoder;
  std::string text;
  for (size_t i = 0; i < d.FrameTotal(); ++i) {
    AppendFrameLogLine(text, d, i);
    for (const FieldValue& v : d.Fields(i)) text += std::to_string(v.Value());
  }
  for (size_t i = 0; i < d.HexLineCount(); ++i) AppendHexLine(text, d, i);
  for (size_t i = 0; i < d.TypeListSize(); ++i) text += FrameTypeLine(d, i);
  for (int k = 1; k <= s.display.ScrollMax(); ++k) s.SetSampleIndex(k);
  return text.size();
}

}  // namespace vorna3::fuzz
