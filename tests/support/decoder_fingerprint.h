// What a read leaves in a decoder, as one text: two reads of the same bytes
// must give equal fingerprints however the bytes were cut into pieces, and a
// live pass must give the fingerprint of its capture read back as a file.
#pragma once

#include <string>

#include "decoding/decoder.h"

namespace vorna3::support {

struct FingerprintOptions {
  // Only the current load: its frames with their field values, the frame
  // buffer, the reception time, the text message and the histories. Without
  // it, every frame since the decoder was made, the hex dump lines, the
  // frame-type list, the frame count and the dropped samples as well.
  bool currentLoadOnly = false;
  // The latest text message. It stays until another one comes, also from an
  // earlier load, so a run of several passes leaves it out.
  bool textMessage = true;
};

std::string Fingerprint(const Decoder& d, const FingerprintOptions& options = {});

}  // namespace vorna3::support
