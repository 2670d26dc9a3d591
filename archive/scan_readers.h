// What a scan of stored frames hands to the callers of Samples and Export,
// the same for every store: a channel's samples in pieces, and export rows.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_codec.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

// A channel's samples, handed over a few thousand at a time.
class SamplePieces {
 public:
  SamplePieces(const ChannelSource& src,
               const std::function<bool(std::span<const TrendSample>)>& take)
      : src_(src), field_(src.message->fields[src.field]), take_(take) {}
  // False once the taker wants no more.
  bool Frame(const ChunkFrame& f);
  // Hands over the rest after a scan that went well.
  ArchiveStatus Finish(ArchiveStatus scan);

 private:
  const ChannelSource& src_;
  const FieldDef& field_;
  const std::function<bool(std::span<const TrendSample>)>& take_;
  std::vector<TrendSample> piece_;
  bool go_ = true;
};

// A row per frame that carries any of `channels`.
class ExportRows {
 public:
  ExportRows(std::span<const int> channels, const std::function<bool(const ExportRow&)>& take);
  // False once the taker wants no more.
  bool Frame(const ChunkFrame& f);

 private:
  std::vector<const ChannelSource*> sources_;
  std::vector<double> values_;
  std::vector<uint8_t> present_;
  const std::function<bool(const ExportRow&)>& take_;
};

}  // namespace vorna3
