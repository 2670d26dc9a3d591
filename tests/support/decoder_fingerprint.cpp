/*
 * Turns a decoder's state into one line-oriented text: a line per frame with number, time,
 * counter, payload, message and raw field values, then (unless limited to the current load) the
 * hex lines and frame-type list, then the frame buffer, reception text, text message and every
 * channel's history.
 */
#include "support/decoder_fingerprint.h"

#include "decoding/kiss_bytes.h"

namespace vorna3::support {

std::string Fingerprint(const Decoder& d, const FingerprintOptions& options) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const bool everything = !options.currentLoadOnly;
  std::string s;
  const auto hex = [&s](uint8_t b) { s += {kDigits[b >> 4], kDigits[b & 15]}; };
  // Without currentLoadOnly every frame from index 0 up to FrameTotal is listed; otherwise only
  // the CurrentLoad range.
  const FrameRange frames = everything ? FrameRange{0, d.FrameTotal()} : d.CurrentLoad();
  for (size_t i = frames.first; i < frames.end; ++i) {
    const FrameView f = d.Frame(i);
    s += std::to_string(f.number) + "|" + d.Time(f.time).String() + "|" +
         std::to_string(f.counter) + "|" + std::to_string(f.payload) + "|" +
         std::to_string(f.message) + "|";
    for (const FieldValue& v : d.Fields(i)) s += std::to_string(v.raw) + ",";
    s += "\n";
  }
  if (everything) {
    for (size_t i = 0; i < d.HexLineCount(); ++i) {
      const auto raw = d.HexLineBytes(i);
      // The loop has no increment, so each TakeKissByte call, given the cursor and the end, must
      // move p forward.
      for (const uint8_t *p = raw.data(), *end = p + raw.size(); p < end;)
        hex(TakeKissByte(p, end));
      s += "\n";
    }
    for (size_t i = 0; i < d.TypeListSize(); ++i) s += std::to_string(d.TypeListAt(i).frame) + ",";
    s += "\n";
  }
  for (int p = 1; p <= kFrameBufferSize; ++p) hex(d.Buffer()[p]);
  s += '\n';
  // Separators are written even for left-out parts, so the fields stay in the same places in both
  // modes.
  if (everything) s += std::to_string(d.State().FrameCount) + "|";
  s += d.State().Rx.Text().View();
  s += '|';
  if (options.textMessage) s += d.TextMessage();
  s += '|';
  if (everything) s += std::to_string(d.DroppedSamples());
  s += '\n';
  for (const ChannelDef& c : kChannelTable)
    for (int k = 1; k <= d.Store().Count(c.number); ++k)
      s += std::to_string(d.Store().Value(c.number, k)) + d.Store().Time(c.number, k).String();
  return s;
}

}  // namespace vorna3::support
