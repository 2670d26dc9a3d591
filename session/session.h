// The session: everything one window (or one run of the command-line tool)
// holds, and the two load commands that both front ends run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoding/decoder.h"
#include "session/display_model.h"
#include "sources/frame_tap.h"

namespace vorna3 {

inline constexpr int kLoadSelectsChannel = 197;  // "Bus Voltage" after every file

// What decoding produced and what is on display: one per window.
class Session {
 public:
  explicit Session(const QLocale& locale = QLocale::system()) : display(locale) {}

  Decoder decoder;
  DisplayModel display;
  std::vector<std::string> fileList;  // the chosen files, sorted without regard to case

  // The file being or last loaded: the writers name their files after it.
  const std::string& InputPath() const { return inputPath_; }
  void SetInputPath(std::string path) { inputPath_ = std::move(path); }

  // The channel shown in the chart and counted by the scroll bar; 0 before
  // the first selection.
  int SelectedChannel() const { return selectedChannel_; }
  // Selects `channel` and refreshes the display for it.
  void SelectChannel(int channel);
  // Moves the display to sample k of the selected channel.
  void SetSampleIndex(int k);
  // Shows the state of the store again (after frames were added).
  void RefreshDisplay() { display.Refresh(decoder.Store(), selectedChannel_); }

  // How a fresh load starts.
  enum class Fresh {
    // The reset of "Open Kissfile": empty histories and value fields,
    // FrameCount 0; the frame buffer and the reception time stay.
    Load,
    // Also an empty frame buffer and no reception time, as in a window that
    // has just opened: a live pass is decoded as its capture will read there.
    Reader,
  };
  // Starts a fresh load: the frames recorded from now on make up the current
  // load. The frame log, hex dump and frame-type list keep what they hold.
  void StartFreshLoad(Fresh fresh = Fresh::Load);

 private:
  std::string inputPath_;
  int selectedChannel_ = 0;
};

// What a load command did, for the front end to tell the user.
struct LoadReport {
  bool ran = false;  // false: cancelled "Open Serverlog", nothing loaded
  size_t filesRead = 0;
  std::string failedFile;       // the file that could not be read (ends the command)
  std::string failure;          // the system's reason
  uint64_t droppedSamples = 0;  // samples refused because a history was full
  size_t telemetryFrames = 0;
};

// Asks the user for files; nullopt when the dialog was cancelled.
using FileChooser = std::function<std::optional<std::vector<std::string>>()>;

// Hooks around every file of a load, for the window's status line, busy
// pointer and redraw.
struct LoadObserver {
  virtual ~LoadObserver() = default;
  virtual void BeforeFile(const std::string& path) { (void)path; }
  virtual void AfterFile(const std::string& path) { (void)path; }
  // Told of every frame the readers take (the archive's import); none by
  // default.
  virtual FrameTap* Tap() { return nullptr; }
};

// "Open Kissfile": resets the histories and value fields, asks for files
// (a cancelled dialog keeps the previous list), then reads every file of the
// list in order. Channel 197 is selected after each file.
LoadReport OpenKissfile(Session& s, const FileChooser& choose, LoadObserver* observer = nullptr);

// "Open Serverlog": asks for files and reads them on top of the histories
// already there. A cancelled dialog loads nothing.
LoadReport OpenServerlog(Session& s, const FileChooser& choose, LoadObserver* observer = nullptr);

// Sorts paths alphabetically without regard to case (ties in plain order).
void SortFileList(std::vector<std::string>& files);

// "Command2": the census lines, also added to the frame-type list.
std::vector<std::string> Census(Session& s);

}  // namespace vorna3
