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
  at_ = at;
  stamp_.clear();
  const size_t framesBefore = s_.decoder.FrameTotal();
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const auto take = [&](std::span<const uint8_t> raw) {
    if (!inPass_ || GapOver(at)) {
      EndRun();
      Flush();  // what the last pass still had goes to its own capture
      StartPass(at);
    }
    stream_->TakeFrame(raw);
  };
  if (!inPass_ || GapOver(at) || bytes.size() > options_.maxFrame) {
    framer_.Feed(bytes, take);
  } else {
    // The usual case, a pass that goes on: the framer finishes a frame it
    // holds, then the piece's closed frames are taken in one pass over the
    // bytes, and what follows its last FEND is held back.
    const uint8_t* p = begin;
    if (!framer_.BetweenFrames()) {
      const uint8_t* first = FindFend(p, end);
      const uint8_t* head = first < end ? first + 1 : end;
      framer_.Feed({p, head}, take);
      p = head;
    }
    if (p < end) {
      const auto* last =
          static_cast<const uint8_t*>(::memrchr(p, kFend, static_cast<size_t>(end - p)));
      if (last) {
        stream_->TakeClosedFrames({p, last + 1});
        p = last + 1;
      }
      framer_.Feed({p, end}, take);  // no FEND in it: held
    }
  }
  EndRun();
  Flush();
  telemetryFrames_ += s_.decoder.FrameTotal() - framesBefore;
}

bool LiveReception::GapOver(const ArrivalTime& at) const {
  return at.steady - lastFrame_ > options_.passGap;
}

void LiveReception::BeforeDecode(std::span<const uint8_t> raw, size_t length) {
  lastFrame_ = at_.steady;
  FrameBuffer& b = s_.decoder.Buffer();
  if (b[1] == kTimestampCommand) {
    stampedSinceData_ = true;
    RecordFrame(raw);
    return;
  }
  ++frames_;
  if (!stampedSinceData_) {
    // Stamped with its arrival time (the text needs no escapes). The stamp
    // comes before the frame: its time is the frame's, and where the frame
    // is shorter, the stamp's bytes stay in the buffer, as a reader of the
    // capture leaves them.
    if (stamp_.empty()) {
      stamp_ = {kFend, kTimestampCommand};
      const std::string text = ArrivalText(at_.utc);
      stamp_.insert(stamp_.end(), text.begin(), text.end());
      stamp_.push_back(kFend);
    }
    Record(stamp_);
    constexpr size_t kStampLength = 20;  // command byte and 19 characters
    s_.decoder.State().Rx.SetText(
        {reinterpret_cast<const char*>(stamp_.data()) + 2, kStampLength - 1});
    for (size_t p = length + 1; p <= kStampLength; ++p) b.Set(static_cast<int>(p), stamp_[p]);
  }
  stampedSinceData_ = false;
  RecordFrame(raw);
}

void LiveReception::Record(std::span<const uint8_t> bytes) {
  if (captureFd_ < 0) return;
  EndRun();
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void LiveReception::RecordFrame(std::span<const uint8_t> raw) {
  if (captureFd_ < 0) return;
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
  stream_->SetObserver(this);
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
  if (inPass_ && GapOver(now)) EndPass();
}

}  // namespace vorna3
