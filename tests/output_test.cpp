// TLM report, CSV file and conf.ini, on captures built here and written into
// temporary directories.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <fstream>
#include <sstream>

#include "output/csv_cells.h"
#include "output/csv_writer.h"
#include "output/tlm_writer.h"
#include "session/session.h"
#include "session/texts.h"
#include "settings/settings.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;

// Reads the whole file as raw bytes, with no newline translation, so CR LF line ends reach the
// tests unchanged; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the bytes exactly as given and replaces any existing file; the stream closes at the end
// of the statement, so the file is complete before the caller reads it.
void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Splits text that must end every line with CR LF; the expectation fails when bytes follow the
// last CR LF, and empty text gives no lines and no failure.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // start moves past the two-byte terminator, so when the loop ends it points just after the last
  // CR LF.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return out;
}

// A KISS capture with a timestamp before the first frame and counters 1, 2, ...
class Capture {
 public:
  void At(uint64_t ms) { w_.TimestampMs(ms); }
  // Each telemetry frame takes the next counter value; counter_ is uint8_t, so it would wrap after
  // 255 frames.
  void Frame(uint8_t payload, uint8_t message, const std::vector<uint8_t>& fields) {
    w_.Frame(fx::kCommandData, fx::TelemetryFrame(counter_++, payload, message, fields));
  }
  // Frames passed here are written as they are and do not use the counter.
  void Other(const std::vector<uint8_t>& frame) { w_.Frame(fx::kCommandData, frame); }
  std::string Bytes() const { return {w_.Bytes().begin(), w_.Bytes().end()}; }

 private:
  fx::KissWriter w_;
  // The first frame gets counter 1.
  uint8_t counter_ = 1;
};

// Every timestamp in KnownCapture counts from here; ObcHousekeeping's unixTimeS of 1715938883
// equals kStart in seconds, so its DateTime cell shows the capture's first instant.
constexpr uint64_t kStart = fx::UtcMs(2024, 5, 17, 9, 41, 23);

// Every decoded message once, then a second sample for EPS and STRx, a text
// message, a frame of a payload that is only logged, one of an unknown
// payload and a frame without the telemetry signature.
std::string KnownCapture() {
  // The load of this capture counts ten telemetry frames, one for each Frame call; the final Other
  // frame is not counted.
  Capture c;
  c.At(kStart);
  c.Frame(fx::kPayloadEps, fx::kMsgEpsPower,
          fx::EpsPower{.busCurrentRaw = 1000, .busVoltageRaw = 1000, .boardTempRaw = 800}.Fields());
  c.Frame(fx::kPayloadEps, fx::kMsgEpsSwitches,
          fx::EpsSwitches{.s1State = 1,
                          .s1CurrentRaw = 3141,
                          .s1VoltageRaw = 2000,
                          .s2State = 8,
                          .s2CurrentRaw = 1581,
                          .s2VoltageRaw = 1000}
              .Fields());
  c.Frame(fx::kPayloadObc, fx::kMsgObcHousekeeping,
          fx::ObcHousekeeping{.softwareIdent = 35,
                              .uptimeS = 93784,
                              .batteryRaw = 7400,
                              .currentRaw = 250,
                              .safeMode = 0,
                              .safeReason = 3,
                              .unixTimeS = 1715938883,
                              .rebootNumber = 12,
                              .rebootCause = 2}
              .Fields());
  c.Frame(
      fx::kPayloadStrx, fx::kMsgStrxStatus,
      fx::StrxStatus{.rssi = -87, .freqDeviation = -120, .uplinkCount = 42, .downlinkCount = 1234}
          .Fields());
  c.Frame(fx::kPayloadObc, fx::kMsgObcText, fx::ObcText("HELLO FROM VORNA-3"));
  // The frames that follow form the second sample, so sample index 2 in the report test reads
  // these values.
  c.At(kStart + 2000);
  c.Frame(fx::kPayloadEps, fx::kMsgEpsPower,
          fx::EpsPower{.busCurrentRaw = -200, .busVoltageRaw = 900, .boardTempRaw = 700}.Fields());
  c.Frame(fx::kPayloadEps, fx::kMsgEpsSwitches,
          fx::EpsSwitches{.s1State = 3,
                          .s1CurrentRaw = 0,
                          .s1VoltageRaw = 500,
                          .s2State = 15,
                          .s2CurrentRaw = 100,
                          .s2VoltageRaw = 0}
              .Fields());
  c.Frame(
      fx::kPayloadStrx, fx::kMsgStrxStatus,
      fx::StrxStatus{.rssi = -60, .freqDeviation = 300, .uplinkCount = 43, .downlinkCount = 1300}
          .Fields());
  // Logged but not decoded, so its CSV row stays empty.
  c.Frame(fx::kPayloadBeacon, 0, {1, 2, 3, 4});
  // Payload 99 is not one the decoder knows, but the frame still gets a row.
  c.Frame(99, 1, {5, 6, 7, 8});
  // The buffer keeps earlier bytes: this frame must cover the signature
  // positions to be no telemetry frame.
  c.Other(std::vector<uint8_t>(20, 0x40));
  // Bytes copies the writer's buffer into a std::string so it can go to Put and be compared with
  // ReadAll.
  return c.Bytes();
}

// A CSV data line: the given columns (table index -> text), every column
// closed by ";".
std::string Row(std::initializer_list<std::pair<int, std::string>> cells) {
  // Every index in cells must be below kChannelTable.size(); columns not named stay empty, so
  // Row({}) is a line made of one ";" per channel.
  std::vector<std::string> columns(kChannelTable.size());
  for (const auto& [c, text] : cells) columns[c] = text;
  std::string out;
  for (const std::string& c : columns) out += c + ";";
  return out;
}

// Each test gets a fresh temporary directory and a Session in the C locale, so numbers use "." as
// the decimal point and match the expected texts.
class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.IsValid()); }

  std::string Path(const std::string& name) const { return tmp_.File(name); }
  std::string Put(const std::string& name, std::string_view bytes) const {
    const std::string p = Path(name);
    // section('/', 0, -2) keeps everything before the last slash, so "v1.2/pass 1.kss" creates
    // "v1.2" first.
    QDir().mkpath(QString::fromStdString(p).section('/', 0, -2));
    WriteAll(p, bytes);
    return p;
  }
  LoadReport Kiss(const std::vector<std::string>& files) {
    // The callback answers with the given list in place of a user's choice; the lambda captures
    // files by reference, which is valid because it is used only inside the call.
    return OpenKissfile(s_, [&] { return std::optional(files); });
  }
  LoadReport ServerLogs(const std::vector<std::string>& files) {
    return OpenServerlog(s_, [&] { return std::optional(files); });
  }
  // Writes the report for the sample that the display currently shows, next to the session's input
  // path.
  WriteResult Tlm() { return WriteTLMFile(s_.InputPath(), s_.display, s_.decoder.TextMessage()); }
  WriteResult Csv() { return Csv(s_); }
  // Static so the locale test can write from its own Session rather than s_.
  static WriteResult Csv(const Session& s) {
    return WriteCSVFile(s.InputPath(), s.decoder, s.decoder.CurrentLoad(), s.display.Locale());
  }
  // Includes directories and hidden entries, so a leftover temporary file or a directory made by a
  // failed write would appear in the list.
  QStringList Entries() const {
    return QDir(tmp_.QtPath())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  support::TempDir tmp_;
  Session s_{QLocale::c()};
};

TEST_F(OutputFiles, ReportMatchesTheExpectedFileAtTwoSampleIndexes) {
  // A dot in a directory name and a space in the file name.
  const std::string input = Put("v1.2/pass 1.kss", KnownCapture());
  // Ten telemetry frames, as counted in KnownCapture.
  ASSERT_EQ(Kiss({input}).telemetryFrames, 10u);
  const std::string report = Path("v1.2/pass 1.tlm");

  // Both passes write to the same report path, so the second pass also checks that an existing
  // report is replaced.
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    s_.SetSampleIndex(k);
    const WriteResult r = Tlm();
    EXPECT_EQ(r.outcome, WriteResult::Outcome::Written);
    EXPECT_EQ(r.path, report);
    EXPECT_EQ(r.status, report + " has been written");
    const std::string expected =
        ReadAll(VORNA3_TEST_DATA_DIR "/report_sample" + std::to_string(k) + ".tlm");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadAll(report), expected);
  }
}

TEST(OutputPaths, ExtensionOfTheFileNameIsReplaced) {
  struct Case {
    const char* input;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/data/pass 1.kss", ".tlm", "/data/pass 1.tlm"},
      {"/data/pass", ".tlm", "/data/pass.tlm"},
      {"/data/v1.2/pass", ".csv", "/data/v1.2/pass.csv"},
      {"/data/v1.2/pass.kss", ".csv", "/data/v1.2/pass.csv"},
      {"/data/pass.2024.log", ".csv", "/data/pass.2024.csv"},
      {"pass.log", ".tlm", "pass.tlm"},
      {"/data/pass.", ".tlm", "/data/pass.tlm"},
  };
  // Only the last dot of the file name counts: a dot in a directory is ignored, a name with no
  // extension gets one appended, and a trailing dot is replaced.
  for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.input, c.ext), c.expected) << c.input;
}

TEST_F(OutputFiles, WithoutInputFileNothingIsWritten) {
  // Nothing has been loaded into s_, so both writers stop before they build a path.
  for (const WriteResult& r : {Tlm(), Csv()}) {
    EXPECT_EQ(r.outcome, WriteResult::Outcome::NoInputFile);
    EXPECT_EQ(r.status, "no input file");
    EXPECT_TRUE(r.path.empty());
  }
}

TEST_F(OutputFiles, InputNamedLikeTheOutputIsNeverOverwritten) {
  const std::string capture = KnownCapture();
  for (const char* name : {"x.tlm", "x.csv"}) {
    SCOPED_TRACE(name);
    const std::string input = Put(name, capture);
    // Loading x.tlm or x.csv makes the output path equal to the input path, which the writer
    // refuses.
    Kiss({input});
    const WriteResult r = std::string(name).ends_with(".tlm") ? Tlm() : Csv();
    EXPECT_EQ(r.outcome, WriteResult::Outcome::Refused);
    EXPECT_EQ(r.status, input + " is the input file; nothing written");
    // The capture bytes must be unchanged, so the refusal happens before the file is opened.
    EXPECT_EQ(ReadAll(input), capture);
  }
}

TEST_F(OutputFiles, UnwritablePathIsReportedAndCreatesNothing) {
  Kiss({Put("pass.kss", KnownCapture())});
  // A regular file named "plain" cannot serve as a parent directory.
  Put("plain", "a file, not a directory");
  // Parents that cannot hold a file (tests may run as root, where
  // permissions do not stop writes).
  for (const std::string& dir : {Path("plain"), Path("missing/dir")}) {
    // Only the input path changes; the loaded frames stay, so the writers get as far as opening
    // the output.
    s_.SetInputPath(dir + "/pass.kss");
    for (const WriteResult& r : {Tlm(), Csv()}) {
      EXPECT_EQ(r.outcome, WriteResult::Outcome::Failed);
      EXPECT_TRUE(r.status.starts_with(r.path + " could not be written: ")) << r.status;
      // The status must give a reason after the fixed prefix, not only the prefix.
      EXPECT_GT(r.status.size(), (r.path + " could not be written: ").size()) << "no reason";
      EXPECT_FALSE(QFile::exists(QString::fromStdString(r.path)));
    }
  }
  // The writers create no directory ("missing" is absent) and leave no partial files.
  EXPECT_EQ(Entries(), QStringList({"pass.kss", "plain"}));
}

// A write that fails halfway (the file size limit) leaves the previous file
// and no temporary behind.
TEST_F(OutputFiles, FailedWriteLeavesAnExistingFileIntact) {
  Kiss({Put("pass.kss", KnownCapture())});
  const std::string oldTlm = Put("pass.tlm", "old report\r\n");
  const std::string oldCsv = Put("pass.csv", "old;csv;\r\n");

  // With SIGXFSZ ignored, writing past RLIMIT_FSIZE fails the write call instead of ending the
  // test process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 100 bytes leaves room for the small old files but makes the write fail once it passes that
  // size.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteResult tlm = Tlm();
  const WriteResult csv = Csv();
  // The limit is restored before any EXPECT, so a failing check below cannot leave the limit in
  // place for later tests.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

  for (const WriteResult& r : {tlm, csv}) {
    EXPECT_EQ(r.outcome, WriteResult::Outcome::Failed);
    EXPECT_TRUE(r.status.starts_with(r.path + " could not be written: ")) << r.status;
  }
  EXPECT_EQ(ReadAll(oldTlm), "old report\r\n");
  EXPECT_EQ(ReadAll(oldCsv), "old;csv;\r\n");
  // Only the three files created above remain, so the temporary file from the failed write has
  // been removed.
  EXPECT_EQ(Entries(), QStringList({"pass.csv", "pass.kss", "pass.tlm"}));
}

TEST_F(OutputFiles, CsvHasOneRowOfDisplayTextsPerTelemetryFrame) {
  Kiss({Put("pass.kss", KnownCapture())});
  const WriteResult r = Csv();
  ASSERT_EQ(r.outcome, WriteResult::Outcome::Written);
  EXPECT_EQ(r.status, Path("pass.csv") + " has been written");

  const std::vector<std::string> lines = Lines(ReadAll(r.path));
  // The header plus ten rows, one per telemetry frame in order; the text, beacon and
  // unknown-payload frames give empty rows, and the frame without the signature gives none.
  const std::vector<std::string> expected = {
      "Bus Current;Bus Voltage;Board Temperature;S1 State;S1 Current;S1 Voltage;S2 State;"
      "S2 Current;S2 Voltage;Software Ident;Uptime;EPS Battery;EPS Current;Safe Mode;"
      "Safe Reason;Unix Time;Reboot Number;Reboot Cause;RSSI;Freq Deviation;Uplink Count;"
      "Downlink Count;",
      Row({{0, "5.24"}, {1, "8.99"}, {2, "24.80"}}),
      Row({{3, "ON"}, {4, "2000.38"}, {5, "3.80"}, {6, "OFF-TA"}, {7, "1000.00"}, {8, "1.90"}}),
      Row({{9, "35"},
           {10, "1d 02:03:04"},
           {11, "7400"},
           {12, "250"},
           {13, "0"},
           {14, "3"},
           {15, "17 May 2024 09:41:23"},
           {16, "12"},
           {17, "2"}}),
      Row({{18, "-87"}, {19, "-120"}, {20, "42"}, {21, "1234"}}),
      Row({}),  // text message
      Row({{0, "-1.05"}, {1, "8.09"}, {2, "-12.45"}}),
      Row({{3, "3"}, {4, "0.00"}, {5, "0.95"}, {6, "OFF-UNK"}, {7, "63.25"}, {8, "0.00"}}),
      Row({{18, "-60"}, {19, "300"}, {20, "43"}, {21, "1300"}}),
      Row({}),  // beacon: logged, not decoded
      Row({}),  // unknown payload
  };
  // Comparing whole line vectors also checks the row count.
  EXPECT_EQ(lines, expected);
}

TEST_F(OutputFiles, CsvOfAServerLogLoadHoldsEveryFileOfIt) {
  // This load is replaced by the server-log load below, so its frames must not reach the CSV.
  Kiss({Put("pass.kss", KnownCapture())});  // not part of the last load
  fx::ServerLogWriter a, b;
  // EpsPower fields not named take their defaults, which is why the rows below show 0.00 current
  // and -273.15 board temperature.
  a.Line("2024-05-17 09:41:23", fx::TelemetryFrame(1, fx::kPayloadEps, fx::kMsgEpsPower,
                                                   fx::EpsPower{.busVoltageRaw = 1000}.Fields()));
  a.Line("2024-05-17 09:41:24", fx::TelemetryFrame(2, fx::kPayloadEps, fx::kMsgEpsPower,
                                                   fx::EpsPower{.busVoltageRaw = 2000}.Fields()));
  b.Line("2024-05-17 09:41:25", fx::TelemetryFrame(3, fx::kPayloadStrx, fx::kMsgStrxStatus,
                                                   fx::StrxStatus{.rssi = -5}.Fields()));
  // b.log is listed before a.log.
  ServerLogs({Put("b.log", b.Text()), Put("a.log", a.Text())});

  const WriteResult r = Csv();
  // The CSV is named after b.log, not the KISS capture loaded earlier.
  ASSERT_EQ(r.path, Path("b.csv"));  // next to the last file read
  const std::vector<std::string> lines = Lines(ReadAll(r.path));
  // Header plus three frames: only the frames of the server-log load appear.
  ASSERT_EQ(lines.size(), 4u);
  // a.log's two frames come before b.log's one, although b.log was listed first.
  EXPECT_EQ(lines[1], Row({{0, "0.00"}, {1, "8.99"}, {2, "-273.15"}}));
  EXPECT_EQ(lines[2], Row({{0, "0.00"}, {1, "17.99"}, {2, "-273.15"}}));
  EXPECT_EQ(lines[3], Row({{18, "-5"}, {19, "0"}, {20, "0"}, {21, "0"}}));
}

// The CSV builds its texts without the display's formatter; every cell must
// still read as the display would show that value, in any locale: for the
// values of a real pass and for edge values (exact halves, values near zero,
// odd uptimes, instants before 1970, at midnight and out of range).
TEST_F(OutputFiles, CsvCellsEqualTheDisplayTextsInEveryLocale) {
  const std::vector<fx::PassEvent> pass = fx::BuildPass();
  const std::vector<uint8_t> kiss = fx::PassToKiss(pass);
  const std::string input = Put("pass.kss", std::string(kiss.begin(), kiss.end()));
  // Each kind is checked against edge values: exact halves for rounding, values just below zero,
  // negative and very large uptimes, instants before 1970 and out of range, and values outside the
  // range of a state word.
  const std::pair<DisplayKind, std::vector<double>> edges[] = {
      {DisplayKind::TwoDecimals, {0.125, -2.375, -0.001, 0.005, 1e16, -1e300}},
      {DisplayKind::Uptime, {86399.5, -1, 0, -90061.25, 1e13, 4294967295.0}},
      {DisplayKind::DateTime, {-1, 0, 1e20, 86400 * 19000.0 + 43200, 4294967295.0, 0.5}},
      {DisplayKind::StateWord, {0, 3, 15, 255, 256, -1}},
      {DisplayKind::Integer, {2.5, -3.5, 65535, 4294967295.0}},
  };
  for (const QLocale& locale :
       {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::Korean, QLocale::SouthKorea), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
    SCOPED_TRACE(locale.name().toStdString());
    Session s(locale);
    // The CSV formatter takes the same locale as the display, so locale-dependent digits and
    // separators must come out alike.
    CsvCellFormatter cells(s.display.Locale());
    for (const auto& [kind, values] : edges)
      for (double v : values) {
        std::string text;
        cells.Append(text, kind, v);
        // The CSV cell is compared with the display text converted to Latin-1, the form the CSV
        // holds.
        EXPECT_EQ(text, FormatValue(kind, v, s.display.Locale()).toLatin1().toStdString()) << v;
      }

    OpenKissfile(s, [&] { return std::optional(std::vector{input}); });
    const WriteResult r = Csv(s);
    ASSERT_TRUE(r.Written()) << r.status;
    const std::vector<std::string> lines = Lines(ReadAll(r.path));
    // One line per decoded frame plus the header.
    ASSERT_EQ(lines.size(), s.decoder.FrameTotal() + 1);
    for (size_t f = 0; f < s.decoder.FrameTotal(); ++f) {
      std::vector<std::string> columns(kChannelTable.size());
      // Fields a frame does not have stay empty, in the same way the writer leaves its columns
      // blank.
      for (const FieldValue& v : s.decoder.Fields(f)) {
        const ChannelDef& c = *FindChannel(v.field->channel);
        // FindChannel is dereferenced, so every decoded field's channel must be in the channel
        // table; ChannelIndex maps the channel number to its CSV column.
        columns[ChannelIndex(c.number)] =
            FormatValue(c.kind, v.Value(), s.display.Locale()).toLatin1().toStdString();
      }
      std::string expected;
      for (const std::string& c : columns) expected += c + ";";
      ASSERT_EQ(lines[f + 1], expected) << "frame " << f;
    }
  }
}

TEST(Settings, ParsesKeysWithoutRegardToCase) {
  struct Case {
    const char* text;
    std::optional<std::string> imageDir;
    std::optional<bool> button;
  } cases[] = {
      {"", std::nullopt, std::nullopt},
      {"screenshot = yes\r\n", std::nullopt, true},
      {"SCREENSHOT=NO", std::nullopt, false},
      {"SCREENSHOT=Yes\n", std::nullopt, true},
      {"SCREENSHOT=\n", std::nullopt, false},
      {"# IMAGE_PATH=/commented/\n\n   \nSCREENSHOT=YES\n", std::nullopt, true},
      {"  Image_Path =  /Home/Me/Shots/  \n", "/Home/Me/Shots/", std::nullopt},
      {"IMAGE_PATH=/a/\nSCREENSHOT=yes\nimage_path=/b/\nSCREENSHOT=maybe\n", "/b/", false},
      {"no equals sign\nIMAGE_PATH\nSCREENSHOT YES\nOTHER=1\n=YES\n", std::nullopt, std::nullopt},
      {"IMAGE_PATH=/a=b/\n", "/a=b/", std::nullopt},
      {"IMAGE_PATH=/shots/\nSCREENSHOT=YES", "/shots/", true},
  };
  // Keys match regardless of case, spaces around keys and values are trimmed, and a later line for
  // the same key wins; "#" lines, lines without "=", an empty key and unknown keys are ignored,
  // and a SCREENSHOT value other than yes in any case reads as false.
  for (const Case& c : cases) {
    // The value is split at the first "=" only, which keeps "/a=b/" whole; the value's own case is
    // kept.
    const Settings s = ParseSettings(std::string_view(c.text));
    EXPECT_EQ(s.imageDir, c.imageDir) << c.text;
    EXPECT_EQ(s.screenshotButton, c.button) << c.text;
  }
}

TEST(Settings, TheStationsKeysAndBadValuesLeftUnset) {
  const Settings s = ParseSettings(
      std::string_view("STATION = N0CALL\nLOCATION = 49.73145, -8.95564\nNORAD_ID=99999\n"
                       "FORWARD_URLS=https://a.example/api/ http://b.example/x,https://c.example/\n"
                       "ARCHIVE_URL=postgresql://me@db.example/vorna3?sslmode=require\n"));
  EXPECT_EQ(s.station, "N0CALL");
  // LOCATION is split at the comma, with spaces around each number trimmed.
  EXPECT_EQ(s.latitude, 49.73145);
  EXPECT_EQ(s.longitude, -8.95564);
  EXPECT_EQ(s.noradId, 99999);
  // FORWARD_URLS separates entries by spaces as well as commas.
  EXPECT_EQ(s.forwardUrls, (std::vector<std::string>{"https://a.example/api/", "http://b.example/x",
                                                     "https://c.example/"}));
  EXPECT_EQ(s.archiveUrl, "postgresql://me@db.example/vorna3?sslmode=require");
  for (const char* bad : {"LOCATION=91,0\n", "LOCATION=0,180.5\n", "LOCATION=north\n",
                          "NORAD_ID=0\n", "NORAD_ID=12x\n", "STATION=\n"}) {
    const Settings b = ParseSettings(std::string_view(bad));
    // An out-of-range latitude or longitude leaves both unset, not just the bad half; NORAD_ID
    // must be a whole positive number and STATION must not be empty.
    EXPECT_FALSE(b.latitude || b.longitude || b.noradId || b.station) << bad;
  }
}

TEST(Settings, ASettingIsWrittenKeepingEveryOtherLine) {
  const std::string text = "# my station\nstation = OLD\nIMAGE_PATH=/x/\nSTATION=twice\n";
  // The first matching line, in any case, is rewritten in upper case in its place, later
  // duplicates are dropped, and the comment and other keys stay.
  EXPECT_EQ(WithSetting(text, "STATION", "N0CALL"),
            "# my station\nSTATION=N0CALL\nIMAGE_PATH=/x/\n");
  // An empty value removes the key.
  EXPECT_EQ(WithSetting(text, "STATION", ""), "# my station\nIMAGE_PATH=/x/\n");
  // A missing key is appended, after a newline is added to a last line that has none.
  EXPECT_EQ(WithSetting("IMAGE_PATH=/x/", "NORAD_ID", "99999"), "IMAGE_PATH=/x/\nNORAD_ID=99999\n");
  // The rewritten text parses back to the new value.
  EXPECT_EQ(ParseSettings(std::string_view(WithSetting(text, "STATION", "N1"))).station, "N1");
}

TEST(Settings, LoadedFromTheProgramDirectoryWithDefaults) {
  support::TempDir dir;
  const std::string program = dir.Path();
  Settings none = LoadSettings(program);  // no conf.ini
  // Without conf.ini the image directory defaults to the program directory with a trailing slash,
  // and the button is shown.
  EXPECT_EQ(ImageDirOf(none, program), program + "/");
  EXPECT_TRUE(ShowsScreenshotButton(none));

  // CR LF line ends and a path containing a space are accepted.
  WriteAll(program + "/conf.ini", "IMAGE_PATH=/My Shots/\r\nSCREENSHOT=no\r\n");
  const Settings s = LoadSettings(program);
  EXPECT_EQ(ImageDirOf(s, program), "/My Shots/");
  EXPECT_FALSE(ShowsScreenshotButton(s));
}

TEST(Settings, TheUsersFileComesFirstAndIsReadAlone) {
  support::TempDir config, program;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  // SettingsDirs reads XDG_CONFIG_HOME when called, so the variable is restored straight after to
  // keep other tests unaffected.
  qputenv("XDG_CONFIG_HOME", config.QtPath().toUtf8());
  const std::vector<std::string> dirs = SettingsDirs(program.Path());
  qputenv("XDG_CONFIG_HOME", oldConfig);
  const std::string user = config.Path() + "/vorna3";
  ASSERT_EQ(dirs, (std::vector<std::string>{user, program.Path()}));

  WriteAll(dirs[1] + "/conf.ini", "IMAGE_PATH=/program/\n");
  // With no user file, the program directory's file is used.
  EXPECT_EQ(FindSettings(dirs).imageDir, "/program/");
  QDir().mkpath(QString::fromStdString(user));
  WriteAll(user + "/conf.ini", "SCREENSHOT=NO\n");
  const Settings s = FindSettings(dirs);
  // Once the user's conf.ini exists, it alone is read: IMAGE_PATH from the program's file does not
  // carry over.
  EXPECT_EQ(s.imageDir, std::nullopt);  // not mixed with the program's file
  EXPECT_EQ(s.screenshotButton, false);
}

}  // namespace
}  // namespace vorna3
