#include "live/live_reception.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "decoding/kiss_bytes.h"

namespace vorna3 {

namespace {

constexpr uint8_t kTimestampCommand = 9;

std::tm UtcOf(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return tm;
}

// Writes all of `bytes`; false with errno set when the file refuses them.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The fields of `at` in UTC (year, month, day, hours, minutes, seconds)
// written with `format`.
std::string UtcText(std::chrono::system_clock::time_point at, const char* format) {
  const std::tm tm = UtcOf(at);
  char text[96];
  std::snprintf(text, sizeof text, format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

std::string CaptureName(std::chrono::system_clock::time_point firstFrame) {
  return UtcText(firstFrame, "VORNA3_%04d%02d%02d_%02d%02d%02d.kss");
}

std::string ArrivalText(std::chrono::system_clock::time_point at) {
  return UtcText(at, "%04d-%02d-%02d %02d:%02d:%02d");
}

LiveReception::LiveReception(Session& session, LiveOptions options)
    : s_(session), options_(std::move(options)), framer_(options_.maxFrame) {
  s_.decoder.ResetChannels();
  s_.display.ClearValues();
  s_.decoder.BeginLoad();
}

LiveReception::~LiveReception() {
  EndPass();
}

void LiveReception::Receive(std::span<const uint8_t> bytes, ArrivalTime at) {
  piece_ = bytes;
  stamp_.clear();
  framer_.Feed(bytes, [&](std::span<const uint8_t> raw) { TakeFrame(raw, at); });
  EndRun();
  Flush();
}

void LiveReception::TakeFrame(std::span<const uint8_t> raw, const ArrivalTime& at) {
  if (!inPass_ || at.steady - lastFrame_ > options_.passGap) {
    EndRun();
    Flush();  // what the last pass still had goes to its own capture
    StartPass(at);
  }
  lastFrame_ = at.steady;
  const uint8_t* p = raw.data();
  const uint8_t command = TakeKissByte(p, raw.data() + raw.size());
  if (command == kTimestampCommand) {
    stampedSinceData_ = true;
  } else {
    ++frames_;
    if (!stampedSinceData_) {
      // Stamped with its arrival time; the text needs no escapes.
      EndRun();
      if (stamp_.empty()) {
        stamp_ = {kFend, kTimestampCommand};
        const std::string text = ArrivalText(at.utc);
        stamp_.insert(stamp_.end(), text.begin(), text.end());
        stamp_.push_back(kFend);
      }
      pending_.insert(pending_.end(), stamp_.begin(), stamp_.end());
    }
    stampedSinceData_ = false;
  }
  // A frame that lies in this piece between its FENDs is recorded as the
  // stream sent it, together with its neighbours: one copy per run of
  // frames. One that began in an earlier piece is wrapped anew.
  const uint8_t* open = raw.data() - 1;
  const uint8_t* close = raw.data() + raw.size() + 1;
  if (raw.data() <= piece_.data() || close > piece_.data() + piece_.size()) {
    EndRun();
    Append(kFend);
    pending_.insert(pending_.end(), raw.begin(), raw.end());
    Append(kFend);
    return;
  }
  // The run goes on over a shared FEND or over FENDs only (empty frames);
  // bytes the framer threw away end it.
  if (runEnd_ && open + 1 >= runEnd_ &&
      (open < runEnd_ || std::all_of(runEnd_, open, [](uint8_t c) { return c == kFend; }))) {
    runEnd_ = close;
    return;
  }
  EndRun();
  runBegin_ = open;
  runEnd_ = close;
}

void LiveReception::EndRun() {
  if (!runEnd_) return;
  pending_.insert(pending_.end(), runBegin_, runEnd_);
  runBegin_ = runEnd_ = nullptr;
}

void LiveReception::Flush() {
  if (pending_.empty()) return;
  if (captureFd_ >= 0 && !WriteAll(captureFd_, pending_.data(), pending_.size())) {
    captureError_ = capturePath_ + " could not be written: " + std::strerror(errno);
    ::close(captureFd_);
    captureFd_ = -1;
  }
  const size_t before = s_.decoder.FrameTotal();
  stream_->Feed(pending_);
  telemetryFrames_ += s_.decoder.FrameTotal() - before;
  pending_.clear();
}

void LiveReception::StartPass(const ArrivalTime& at) {
  EndPass();
  // A new load, decoded as the capture will be read in a fresh window: an
  // empty store, a clean buffer, no reception time yet.
  s_.decoder.ResetChannels();
  s_.display.ClearValues();
  s_.decoder.BeginLoad();
  s_.decoder.Buffer() = FrameBuffer();
  s_.decoder.State().Rx.SetText({});
  stream_ = std::make_unique<KissStream>(s_.decoder);
  stampedSinceData_ = false;
  inPass_ = true;
  ++passes_;
  OpenCapture(at.utc);
  s_.SetInputPath(captureFd_ >= 0 ? capturePath_ : std::string());
  s_.SelectChannel(kLoadSelectsChannel);
  if (onPassStart) onPassStart();
}

void LiveReception::OpenCapture(std::chrono::system_clock::time_point at) {
  if (options_.captureDir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(options_.captureDir, ec);
  const std::string name = CaptureName(at);
  const std::string stem = name.substr(0, name.size() - 4);
  // Never over an existing file: a second pass in the same second, or a
  // capture from elsewhere, gets a number.
  for (int n = 0; n < 100; ++n) {
    const std::string path =
        options_.captureDir + "/" + (n == 0 ? name : stem + "_" + std::to_string(n) + ".kss");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      captureFd_ = fd;
      capturePath_ = path;
      captureError_.clear();
      return;
    }
    if (errno != EEXIST) {
      captureError_ = path + " could not be created: " + std::strerror(errno);
      return;
    }
  }
  captureError_ = options_.captureDir + "/" + name + " could not be created: too many captures";
}

void LiveReception::ConnectionLost() {
  framer_.Drop();
}

void LiveReception::EndPass() {
  if (!inPass_) return;
  Flush();
  stream_->End();
  stream_.reset();
  if (captureFd_ >= 0) {
    if (::close(captureFd_) != 0)
      captureError_ = capturePath_ + " could not be written: " + std::strerror(errno);
    captureFd_ = -1;
  }
  inPass_ = false;
}

void LiveReception::CheckGap(ArrivalTime now) {
  if (inPass_ && now.steady - lastFrame_ > options_.passGap) EndPass();
}

}  // namespace vorna3
