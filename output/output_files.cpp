/*
 * Path helpers and the reporting wrapper around SaveFile that the writers share. FileNameOf and
 * ReplaceExtension split paths at the platform's separators. SaveReported turns SaveFile's result
 * and error into a WriteResult with a status line, and WriteNextToInput chains these steps: derive
 * the path, refuse the input file, then save.
 */
#include "output/output_files.h"

namespace vorna3 {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  // On Windows both slash and backslash count as separators.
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
  // A dot counts only inside the file name: "/d/x.kss" gives "/d/x.csv", but "/a.b/c" gives
  // "/a.b/c.csv".
  std::string out(dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot) : path);
  out += extension;
  return out;
}

WriteResult SaveReported(const std::string& path,
                         const std::function<bool(const ChunkSink&)>& produce,
                         std::string_view done, std::string_view notDone) {
  WriteResult r;
  r.path = path;
  std::string error;
  const bool saved = SaveFile(path, produce, error);
  r.outcome = saved ? WriteResult::Outcome::Written : WriteResult::Outcome::Failed;
  // For example "/d/x.csv has been written", or "/d/x.csv could not be written: " followed by
  // SaveFile's error.
  r.status = path + ' ' + std::string(saved ? done : notDone);
  if (!saved) r.status += ": " + error;
  return r;
}

WriteResult SaveReported(const std::string& path, std::string_view bytes, std::string_view done,
                         std::string_view notDone) {
  return SaveReported(
      path, [bytes](const ChunkSink& sink) { return sink(bytes); }, done, notDone);
}

bool RefusedAsInput(const std::string& path, const std::string& inputPath, WriteResult& result) {
  if (!SameFile(path, inputPath)) return false;
  result.path = path;
  result.outcome = WriteResult::Outcome::Refused;
  result.status = path + " is the input file; nothing written";
  return true;
}

WriteResult WriteNextToInput(const std::string& inputPath, std::string_view extension,
                             const std::function<bool(const ChunkSink&)>& produce) {
  WriteResult r;
  // Without an input path the outcome stays NoInputFile and the path stays empty.
  if (inputPath.empty()) {
    r.status = kNoInputFile;
    return r;
  }
  const std::string path = ReplaceExtension(inputPath, extension);
  // An input already ending in the target extension, such as "x.csv" for a CSV, derives its own
  // path and is refused here.
  if (RefusedAsInput(path, inputPath, r)) return r;
  return SaveReported(path, produce);
}

}  // namespace vorna3
