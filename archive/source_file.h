// A file about to be archived: its absolute path (the source's identity),
// its name (the pass list's label) and its fingerprint.
#pragma once

#include <string>

#include "archive/archive.h"

namespace vorna3 {

class SourceFile {
 public:
  // Looks at the file; false with `error` set when it cannot be read.
  bool Stat(const std::string& path, std::string& error);
  const std::string& AbsolutePath() const { return absolute_; }
  std::string Name() const;
  uint64_t Size() const { return fingerprint_.size; }
  const SourceFingerprint& Fingerprint() const { return fingerprint_; }

 private:
  std::string absolute_;
  SourceFingerprint fingerprint_;
};

}  // namespace vorna3
