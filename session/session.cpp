/*
 * Runs the two load commands over a Session: a file list is chosen and sorted, then LoadList feeds
 * each file through a reader into the Decoder and reselects a channel so the DisplayModel redraws
 * from the decoder's store. The selected channel is kept in Session so later refreshes and sample
 * moves use it.
 */
#include "session/session.h"

#include <QString>
#include <algorithm>

#include "session/texts.h"
#include "sources/kiss_reader.h"
#include "sources/server_log_reader.h"

namespace vorna3 {

void Session::SelectChannel(int channel) {
  selectedChannel_ = channel;
  // The display is rebuilt from the whole store for the new channel, so this also serves as a full
  // redraw after a file is read.
  display.Refresh(decoder.Store(), channel);
}

void Session::SetSampleIndex(int k) {
  display.SetSampleIndex(k, decoder.Store(), selectedChannel_);
}

void Session::StartFreshLoad(Fresh fresh) {
  // Histories and value fields are emptied before BeginLoad, so the new current load starts with
  // nothing shown.
  decoder.ResetChannels();
  display.ClearValues();
  decoder.BeginLoad();
  if (fresh == Fresh::Reader) {
    // Only Fresh::Reader replaces the frame buffer with an empty one and clears the reception
    // text; Fresh::Load keeps both.
    decoder.Buffer() = FrameBuffer();
    decoder.State().Rx.SetText({});
  }
}

void SortFileList(std::vector<std::string>& files) {
  // stable_sort plus the byte-order tie break gives one fixed order: "A.kss" and "a.kss" compare
  // equal without case, then "A.kss" comes first because 'A' sorts below 'a'.
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const int c = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
}

namespace {

using ReadFn = bool (*)(Decoder&, const std::string&, std::string&, FrameTap*);

void LoadList(Session& s, ReadFn read, LoadObserver* observer, LoadReport& report) {
  report.ran = true;
  s.decoder.BeginLoad();
  // Dropped samples are counted from here, so the report holds only what this command refused, not
  // earlier loads.
  const uint64_t droppedBefore = s.decoder.DroppedSamples();
  for (const std::string& path : s.fileList) {
    // Set before reading so anything writing during the read names its output after this file.
    s.SetInputPath(path);
    if (observer) observer->BeforeFile(path);
    std::string error;
    if (!read(s.decoder, path, error, observer ? observer->Tap() : nullptr)) {
      // A file that cannot be read ends the command.
      report.failedFile = path;
      report.failure = error;
      // filesRead then counts only the files before this one; later files of the list are not
      // tried.
      break;
    }
    ++report.filesRead;
    // Reselecting after each file refreshes the display, so the chart shows progress file by file.
    s.SelectChannel(kLoadSelectsChannel);
    if (observer) observer->AfterFile(path);
  }
  report.droppedSamples = s.decoder.DroppedSamples() - droppedBefore;
  report.telemetryFrames = s.decoder.CurrentLoad().size();
}

// Precondition: `chosen` holds a value; both callers check it first.
void TakeChoice(Session& s, std::optional<std::vector<std::string>> chosen) {
  s.fileList = std::move(*chosen);
  SortFileList(s.fileList);
}

}  // namespace

LoadReport OpenKissfile(Session& s, const FileChooser& choose, LoadObserver* observer) {
  LoadReport report;
  // The reset happens before the dialog, so a cancelled dialog still clears the histories;
  // reloading the unchanged fileList then fills them again.
  s.StartFreshLoad();
  if (auto chosen = choose()) TakeChoice(s, std::move(chosen));
  // A cancelled dialog reloads the previous list, which restores its state.
  LoadList(s, static_cast<ReadFn>(&ReadKissFile), observer, report);
  return report;
}

LoadReport OpenServerlog(Session& s, const FileChooser& choose, LoadObserver* observer) {
  LoadReport report;
  auto chosen = choose();
  // report.ran stays false here, which tells the front end nothing was loaded.
  if (!chosen) return report;  // reloading would add every sample a second time
  TakeChoice(s, std::move(chosen));
  LoadList(s, static_cast<ReadFn>(&ReadServerLog), observer, report);
  return report;
}

std::vector<std::string> Census(Session& s) {
  std::vector<std::string> lines;
  for (const CensusEntry& e : s.decoder.AddCensus()) lines.push_back(CensusLine(e));
  return lines;
}

}  // namespace vorna3
