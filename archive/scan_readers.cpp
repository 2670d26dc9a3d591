/*
 * Turns the frames a scan hands over into what callers of Samples and Export take. SamplePieces
 * gathers one channel's values into pieces of 4096 samples, and Finish hands over what is left at
 * the end. ExportRows gives one row per frame that carries any wanted channel. When Frame returns
 * false, the scan should stop.
 */
#include "archive/scan_readers.h"

namespace vorna3 {

namespace {
constexpr size_t kPieceSamples = 4096;
}  // namespace

bool SamplePieces::Frame(const ChunkFrame& f) {
  if (f.message != src_.message) return true;
  piece_.push_back({f.time, StoredValue(field_, f.raws[src_.field])});
  if (piece_.size() < kPieceSamples) return true;
  go_ = take_(piece_);
  piece_.clear();
  return go_;
}

ArchiveStatus SamplePieces::Finish(ArchiveStatus scan) {
  // The last partial piece goes only when the scan went well and the taker had not already
  // refused. Its answer is dropped because nothing follows it.
  if (scan.ok() && go_ && !piece_.empty()) take_(piece_);
  return scan;
}

ExportRows::ExportRows(std::span<const int> channels,
                       const std::function<bool(const ExportRow&)>& take)
    : values_(channels.size()), present_(channels.size()), take_(take) {
  for (const int c : channels) sources_.push_back(FindChannelSource(c));
}

bool ExportRows::Frame(const ChunkFrame& f) {
  if (!f.message) return true;
  bool any = false;
  for (size_t i = 0; i < sources_.size(); ++i) {
    // present_ is rewritten for every channel on each frame. values_ keeps stale numbers where
    // present_ is 0, so only flagged entries mean anything.
    present_[i] = sources_[i] && sources_[i]->message == f.message;
    if (!present_[i]) continue;
    any = true;
    values_[i] = StoredValue(f.message->fields[sources_[i]->field], f.raws[sources_[i]->field]);
  }
  return !any || take_({f.time, values_, present_});
}

}  // namespace vorna3
