// A fresh temporary folder, removed with everything in it when the object
// goes. Names inside it come as std::string for the core and as QString for
// Qt code.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorna3::support {

class TempDir {
 public:
  // Makes a folder of its own under the system's temporary folder.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // False when the folder could not be made.
  bool IsValid() const { return !path_.empty(); }
  // The folder, and `name` inside it ("a.kss", "sub/b.log").
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const;
  QString QtPath() const { return QString::fromStdString(path_); }
  QString QtFile(const QString& name) const;

  // Writes `bytes` to the file `name` inside the folder; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string Write(std::string_view name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace vorna3::support
