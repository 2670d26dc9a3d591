/*
 * Makes a folder with a unique name under the system's temporary folder, gives paths inside it as
 * std::string or QString, writes and reads whole files, and deletes the whole folder tree when the
 * object is destroyed. An empty path_ marks a folder that could not be made, and the destructor
 * checks this before removing anything.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vorna3::support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorna3-test-XXXXXX").string();
  // mkdtemp fills in the six X characters in place and returns null on failure, so path_ stays
  // empty and IsValid() returns false.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (IsValid()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

QString TempDir::QtFile(const QString& name) const {
  return QtPath() + u'/' + name;
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::string p = File(name);
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string TempDir::Write(std::string_view name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vorna3::support
