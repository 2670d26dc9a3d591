// A file's bytes, for the readers.
#pragma once

#include <string>

#include "decoding/kept_bytes.h"

namespace vorna3 {

// A regular file is mapped read-only: nothing is copied, and the pages come
// from the page cache instead of fresh memory. Anything else (a pipe, a
// device) is read to its end. On failure returns false and sets `error` to
// the system's reason (e.g. "No such file or directory").
//
// A mapped file that another program cuts short while its bytes are still in
// use faults on the lost pages; capture files are written by appending.
bool OpenFileBytes(const std::string& path, KeptBytes& out, std::string& error);

}  // namespace vorna3
