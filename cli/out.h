// Standard output of the command-line programs, collected and written in
// large blocks.
#pragma once

#include <cstdio>
#include <string>

namespace vorna3::cli {

// Lines go out a megabyte at a time: a capture can hold a million frames.
class Out {
 public:
  ~Out() { Flush(); }
  std::string& Buf() { return buf_; }
  void Line() {
    buf_ += '\n';
    if (buf_.size() > (1 << 20)) Flush();
  }
  void Flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

}  // namespace vorna3::cli
