// Everything a read leaves in a decoder that a view, a writer or a later
// frame can see, as one text: two reads of the same bytes must give equal
// fingerprints however the bytes were cut into pieces.
#pragma once

#include <string>

#include "decoding/decoder.h"
#include "decoding/kiss_bytes.h"

namespace vorna3::fixture {

inline std::string Fingerprint(const Decoder& d) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  const auto hex = [&s](uint8_t b) { s += {kDigits[b >> 4], kDigits[b & 15]}; };
  for (size_t i = 0; i < d.FrameTotal(); ++i) {
    const FrameView f = d.Frame(i);
    s += std::to_string(f.number) + "|" + d.Time(f.time).String() + "|" +
         std::to_string(f.counter) + "|" + std::to_string(f.payload) + "|" +
         std::to_string(f.message) + "|";
    for (const FieldValue& v : d.Fields(i)) s += std::to_string(v.raw) + ",";
    s += "\n";
  }
  for (size_t i = 0; i < d.HexLineCount(); ++i) {
    const auto raw = d.HexLineBytes(i);
    for (const uint8_t *p = raw.data(), *end = p + raw.size(); p < end;) hex(TakeKissByte(p, end));
    s += "\n";
  }
  for (size_t i = 0; i < d.TypeListSize(); ++i) s += std::to_string(d.TypeListAt(i).frame) + ",";
  s += "\n";
  for (int p = 1; p <= kFrameBufferSize; ++p) hex(d.Buffer()[p]);
  s += '\n';
  s += std::to_string(d.State().FrameCount);
  s += '|';
  s += d.State().Rx.Text().View();
  s += '|';
  s += d.TextMessage();
  s += '|';
  s += std::to_string(d.DroppedSamples());
  s += '\n';
  for (const ChannelDef& c : kChannelTable)
    for (int k = 1; k <= d.Store().Count(c.number); ++k)
      s += std::to_string(d.Store().Value(c.number, k)) + d.Store().Time(c.number, k).String();
  return s;
}

}  // namespace vorna3::fixture
