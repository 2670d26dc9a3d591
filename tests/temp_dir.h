// A fresh temporary directory per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vorna3::testing {

class TempDir {
 public:
  // The name joins the process id and a counter, for example vorna3-test-4242-0 and then
  // vorna3-test-4242-1, so each object in one process gets its own name.
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("vorna3-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Write(const std::string& name, std::string_view bytes) const {
    // Subfolders named in name are not created here; the file is opened under path_ as given.
    const std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  // Shared by every object in the process; inline static lets the header define it.
  static inline int counter_ = 0;
};

}  // namespace vorna3::testing
