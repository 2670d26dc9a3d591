#include "output/output_files.h"

namespace vorna3 {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const size_t nameStart = path.size() - FileNameOf(path).size();
  const size_t dot = path.rfind('.');
  std::string out(dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot) : path);
  out += extension;
  return out;
}

WriteResult WriteNextToInput(const std::string& inputPath, std::string_view extension,
                             const std::function<bool(const ChunkSink&)>& produce) {
  WriteResult r;
  if (inputPath.empty()) {
    r.status = kNoInputFile;
    return r;
  }
  r.path = ReplaceExtension(inputPath, extension);
  if (SameFile(r.path, inputPath)) {
    r.outcome = WriteResult::Outcome::Refused;
    r.status = r.path + " is the input file; nothing written";
    return r;
  }
  std::string error;
  if (!SaveFile(r.path, produce, error)) {
    r.outcome = WriteResult::Outcome::Failed;
    r.status = r.path + " could not be written: " + error;
    return r;
  }
  r.outcome = WriteResult::Outcome::Written;
  r.status = r.path + " has been written";
  return r;
}

}  // namespace vorna3
