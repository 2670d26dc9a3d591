// vorna3-decode end to end: hand-checked captures and server logs covering
// every payload, the escape rules, short and long frames and the decided
// behaviour at the edges (shared FENDs, 32-bit values, full histories,
// unreadable files).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/capture_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;

using CliRun = support::ProgramRun;

// Runs vorna3-decode with `args`, split at spaces as a shell would split them.
CliRun Decode(const std::string& args) {
  // The arguments are split at whitespace, so a path holding a space would arrive as two
  // arguments.
  std::vector<std::string> split;
  std::istringstream words(args);
  for (std::string w; words >> w;) split.push_back(w);
  return support::RunProgram(VORNA3_DECODE_EXE, split);
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.IsValid()); }
  support::TempDir dir_;
};

// Frame wraps TelemetryFrame so that frames of messages without fields need no field list.
std::vector<uint8_t> Frame(uint8_t counter, uint8_t payload, uint8_t message,
                           std::vector<uint8_t> fields = {}) {
  return fx::TelemetryFrame(counter, payload, message, fields);
}

// Every payload of the format once, with values that need escapes, a 32-bit
// value of 2^31, a frame before any timestamp and a text message.
std::vector<uint8_t> AllPayloadsCapture() {
  // The first frame comes before any timestamp, so its time column stays empty. The counter 0xC0,
  // EPS current 0xC0, downlink count 0xDBDB and the current 0xDB need KISS escapes. The loop adds
  // one field-less frame for each remaining payload, including the unknown payload 99.
  fx::KissWriter w;
  w.Frame(0, Frame(1, 46, 240, fx::EpsPower{1000, 900, 810}.Fields()));
  w.TimestampMs(fx::UtcMs(2018, 1, 19, 12, 34, 56, 500));
  w.Frame(0,
          Frame(2, 5, 1,
                fx::ObcHousekeeping{0x23, 93784, 0x1234, 0xC0, 1, 2, 0x80000000u, 3, 4}.Fields()));
  w.Frame(0, Frame(3, 5, 176, fx::ObcText("HELLO\x80\xFF", '\xB0')));
  w.TimestampMs(fx::UtcMs(2018, 1, 19, 12, 35, 1));
  w.Frame(0, Frame(0xC0, 33, 240, fx::StrxStatus{-100, -1000, 32767, 0xDBDB}.Fields()));
  w.Frame(0, Frame(4, 46, 244, fx::EpsSwitches{5, 65535, 10000, 3, 1581, 1000}.Fields()));
  for (auto [p, m] : {std::pair<uint8_t, uint8_t>{19, 3},
                      {25, 1},
                      {51, 2},
                      {55, 4},
                      {77, 5},
                      {126, 6},
                      {99, 1},
                      {5, 2}})
    w.Frame(0, Frame(5, p, m));
  return w.Bytes();
}

// The number and counter are padded, and the time is empty before the first timestamp. The payload
// and message choose a name, and the message ID is printed in upper-case hex, so 176 shows as B0
// and 244 as F4.
TEST_F(CliTest, FrameLogOfEveryPayload) {
  const CliRun r = Decode("--frame-log " + dir_.Write("all.kss", AllPayloadsCapture()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "1    |  | counter: 1   | payload ID: 46  | message ID: 240 EPS F0\n"
      "2    | 2018-01-19 12:34:56 | counter: 2   | payload ID: 5   | message ID: 1   OBC 1\n"
      "3    | 2018-01-19 12:34:56 | counter: 3   | payload ID: 5   | message ID: 176 OBC B0\n"
      "4    | 2018-01-19 12:35:01 | counter: 192 | payload ID: 33  | message ID: 240 STRx F0\n"
      "5    | 2018-01-19 12:35:01 | counter: 4   | payload ID: 46  | message ID: 244 EPS F4\n"
      "6    | 2018-01-19 12:35:01 | counter: 5   | payload ID: 19  | message ID: 3   File 3\n"
      "7    | 2018-01-19 12:35:01 | counter: 5   | payload ID: 25  | message ID: 1   Beacon 1\n"
      "8    | 2018-01-19 12:35:01 | counter: 5   | payload ID: 51  | message ID: 2   Automation 2\n"
      "9    | 2018-01-19 12:35:01 | counter: 5   | payload ID: 55  | message ID: 4   WOD 4\n"
      "10   | 2018-01-19 12:35:01 | counter: 5   | payload ID: 77  | message ID: 5   ADCS 5\n"
      "11   | 2018-01-19 12:35:01 | counter: 5   | payload ID: 126 | message ID: 6   Solar 6\n"
      "12   | 2018-01-19 12:35:01 | counter: 5   | payload ID: 99  | message ID: 1   unknown 1\n"
      "13   | 2018-01-19 12:35:01 | counter: 5   | payload ID: 5   | message ID: 2   OBC 2\n");
}

// Worked values: 196 = 1000 × 0.005237, 197 = 900 × 0.0089931, 198 = 810 × 0.372434 − 273.15, 962
// = 0xDBDB = 56283, 255 = 65535 / 1.5702 and 258 = 1581 / 1.581. Digits of floating-point error
// stay in the printed value. Channel 100 holds no samples, so it prints nothing.
TEST_F(CliTest, HistoriesAndCensusOfEveryPayload) {
  const std::string path = dir_.Write("all.kss", AllPayloadsCapture());
  struct Case {
    int channel;
    std::string history;
  } cases[] = {
      {196, "1;;5.237\n"},
      {197, "1;;8.09379\n"},
      {198, "1;;28.521540000000016\n"},
      {887, "1;2018-01-19 12:34:56;93784\n"},
      {889, "1;2018-01-19 12:34:56;192\n"},
      {892, "1;2018-01-19 12:34:56;2147483648\n"},
      {893, "1;2018-01-19 12:34:56;3\n"},
      {894, "1;2018-01-19 12:34:56;4\n"},
      {959, "1;2018-01-19 12:35:01;-100\n"},
      {960, "1;2018-01-19 12:35:01;-1000\n"},
      {962, "1;2018-01-19 12:35:01;56283\n"},
      {254, "1;2018-01-19 12:35:01;5\n"},
      {255, "1;2018-01-19 12:35:01;41736.721436759646\n"},
      {256, "1;2018-01-19 12:35:01;19\n"},
      {258, "1;2018-01-19 12:35:01;1000\n"},
      {259, "1;2018-01-19 12:35:01;1.9009999999999998\n"},
      {100, ""},
  };
  for (const Case& c : cases) {
    // A history line is the sample number, the reception time (empty before a timestamp) and the
    // value, separated by semicolons.
    const CliRun r = Decode("--history " + std::to_string(c.channel) + " " + path);
    EXPECT_EQ(r.out, c.history) << c.channel;
  }
  // The census lists every channel holding a sample, in channel number order, with its sample
  // count. Here there are 22 channels with one sample each.
  const CliRun census = Decode("--census " + path);
  EXPECT_EQ(census.out,
            "196 | Bus Current | 1\n197 | Bus Voltage | 1\n198 | Board Temperature | 1\n"
            "254 | S1 State | 1\n255 | S1 Current | 1\n256 | S1 Voltage | 1\n"
            "257 | S2 State | 1\n258 | S2 Current | 1\n259 | S2 Voltage | 1\n"
            "886 | Software Ident | 1\n887 | Uptime | 1\n888 | EPS Battery | 1\n"
            "889 | EPS Current | 1\n890 | Safe Mode | 1\n891 | Safe Reason | 1\n"
            "892 | Unix Time | 1\n893 | Reboot Number | 1\n894 | Reboot Cause | 1\n"
            "959 | RSSI | 1\n960 | Freq Deviation | 1\n961 | Uplink Count | 1\n"
            "962 | Downlink Count | 1\n");
}

TEST_F(CliTest, HexDumpUndoesEscapesAndKeepsEveryByte) {
  // The first frame goes through the writer and gets its escapes. The rest are appended raw,
  // unescaped, so that their FEND layout is exactly as written.
  fx::KissWriter w;
  // Counter C0, bus current 00DB: escaped on the wire, plain in the dump.
  w.Frame(0, Frame(0xC0, 46, 240, fx::EpsPower{0xDB, 1, 2}.Fields()));
  // Two frames sharing one FEND, then a frame of 600 bytes cut off by the
  // end of the file.
  const std::vector<uint8_t> a = Frame(7, 25, 1), b = Frame(8, 25, 2);
  // C0 00 opens frame a, and the single C0 between frames both closes one frame and opens the
  // next.
  std::vector<uint8_t> raw{0xC0, 0x00};
  raw.insert(raw.end(), a.begin(), a.end());
  for (uint8_t c : {0xC0, 0x00})
    raw.push_back(c);  // (insert of a list trips gcc 12's bounds check)
  raw.insert(raw.end(), b.begin(), b.end());
  for (uint8_t c : {0xC0, 0x00}) raw.push_back(c);
  std::vector<uint8_t> longFrame = Frame(9, 77, 3);
  // Header plus zero padding is grown to 599 bytes with 0x42 fill. No FEND follows, so this frame
  // is ended by the end of the file.
  longFrame.resize(599, 0x42);
  raw.insert(raw.end(), longFrame.begin(), longFrame.end());
  w.Raw(raw);
  const CliRun r = Decode("--hexdump --frame-log " + dir_.Write("hex.kss", w.Bytes()));
  // Positions 2..17 of the builder's header: AC 9E A4 9C 82, counter, 60 61,
  // signature 03 0A, 01 02, payload, message, signature 12, 00.
  std::string longLine = "AC 9E A4 9C 82 09 60 61 03 0A 01 02 4D 03 12 00 ";
  // 599 bytes minus the 16 header bytes leaves 583 fill bytes, each printed as "42 " with a
  // trailing space.
  for (int i = 0; i < 599 - 16; ++i) longLine += "42 ";
  // Frame-log lines come first, then the hex dump lines, one per frame and in the same order.
  EXPECT_EQ(r.out,
            "1    |  | counter: 192 | payload ID: 46  | message ID: 240 EPS F0\n"
            "2    |  | counter: 7   | payload ID: 25  | message ID: 1   Beacon 1\n"
            "3    |  | counter: 8   | payload ID: 25  | message ID: 2   Beacon 2\n"
            "4    |  | counter: 9   | payload ID: 77  | message ID: 3   ADCS 3\n"
            "AC 9E A4 9C 82 C0 60 61 03 0A 01 02 2E F0 12 00 DB 00 01 00 02 00 \n"
            "AC 9E A4 9C 82 07 60 61 03 0A 01 02 19 01 12 00 \n"
            "AC 9E A4 9C 82 08 60 61 03 0A 01 02 19 02 12 00 \n" +
                longLine + "\n");
}

TEST_F(CliTest, ServerLogsCountEachFileFromOne) {
  // The first log ends its lines with CR LF, the second with the writer's default.
  fx::ServerLogWriter one(fx::LineEnd::kCrLf), two;
  one.Line("2018-01-19 12:00:00", Frame(1, 46, 240, fx::EpsPower{10, 0xC0, 0xDB}.Fields()));
  // Lowercase escapes are not undone: "dbdd" stays the two bytes DB DD.
  one.RawLine("2018-01-19 12:00:01 AC9EA49C82026061030A01022EF01200dbdd0000");
  two.Line("2018-01-19 12:00:02", Frame(3, 33, 240, fx::StrxStatus{-60, 0, 0, 0xC0DB}.Fields()));
  const std::string a = dir_.Write("b.log", one.Text()), b = dir_.Write("A.log", two.Text());
  // The frames of A.log come first although b.log is named first on the command line. The frame
  // number starts again at 1 for each file.
  const CliRun log = Decode("--serverlog --frame-log " + a + " " + b);
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(
      log.out,
      "1    | 2018-01-19 12:00:02 | counter: 3   | payload ID: 33  | message ID: 240 STRx F0\n"
      "1    | 2018-01-19 12:00:00 | counter: 1   | payload ID: 46  | message ID: 240 EPS F0\n"
      "2    | 2018-01-19 12:00:01 | counter: 2   | payload ID: 46  | message ID: 240 EPS F0\n");
  // The STRx downlink count 0xC0DB = 192 × 256 + 219 = 49371, decoded from its escaped hex.
  EXPECT_EQ(Decode("--serverlog --history 962 " + a + " " + b).out,
            "1;2018-01-19 12:00:02;49371\n");
  // Escaped C0 and DB decode; the second line ends after its bus current, so
  // the positions after it read 0 (n = L / 2 + 2 writes two zero bytes).
  EXPECT_EQ(Decode("--serverlog --history 197 " + a + " " + b).out,
            "1;2018-01-19 12:00:00;1.7266752\n2;2018-01-19 12:00:01;0\n");
  // Line one: 10 × 0.005237 = 0.05237. Line two reads the bytes DB DD as 0xDDDB, which is −8741
  // signed, and −8741 × 0.005237 = −45.776617.
  EXPECT_EQ(Decode("--serverlog --history 196 " + a + " " + b).out,
            "1;2018-01-19 12:00:00;0.05237\n2;2018-01-19 12:00:01;-45.776617\n");
}

TEST_F(CliTest, FullHistoryDropsAndSaysSo) {
  fx::KissWriter w;
  // There are 1001 frames, each carrying the four STRx channels 959 to 962 with downlink count i.
  for (int i = 0; i < 1001; ++i)
    w.Frame(0, Frame(static_cast<uint8_t>(i), 33, 240,
                     fx::StrxStatus{-1, 2, 3, static_cast<uint16_t>(i)}.Fields()));
  const CliRun r = Decode("--history 962 " + dir_.Write("full.kss", w.Bytes()));
  EXPECT_EQ(r.status, 0);
  // The 1000th sample holds i = 999. Frame 1001 drops one sample on each of its four channels, so
  // 4 samples are dropped and reported on standard error.
  EXPECT_TRUE(r.out.ends_with("\n1000;;999\n"));
  EXPECT_EQ(r.err,
            "vorna3-decode: 4 samples dropped: a channel history holds at most 1000 samples\n");
}

TEST_F(CliTest, ExitStatusAndMessages) {
  const std::string good = dir_.Write("a.kss", AllPayloadsCapture());
  const std::string missing = dir_.File("b.kss");
  // The good file is read before the missing one fails. Its 13 frame-log lines still print, and
  // the exit status is 1.
  const CliRun unreadable = Decode("--frame-log " + good + " " + missing);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err,
            "vorna3-decode: cannot read " + missing + ": No such file or directory\n");
  EXPECT_EQ(std::count(unreadable.out.begin(), unreadable.out.end(), '\n'), 13);  // a.kss was read

  // Each of these is a usage error with status 2: an unknown output option, --history without a
  // channel, channel 963, an unknown flag and no arguments at all.
  for (const char* bad : {"--pdf x.kss", "--history", "--history 963 x", "--bogus x", ""}) {
    const CliRun r = Decode(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(r.err.starts_with("vorna3-decode: ")) << bad;
  }
  const CliRun help = Decode("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* opt : {"--serverlog", "--frame-log", "--hexdump", "--census", "--history"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

TEST_F(CliTest, ShippedSamplesDecodeTheSameFromBothRecordings) {
  const std::string kss = std::string(VORNA3_SAMPLES_DIR) + "/pass.kss";
  const std::string log = std::string(VORNA3_SAMPLES_DIR) + "/pass.log";
  // Both recordings of the pass give byte-identical output.
  const CliRun a = Decode("--frame-log --census " + kss);
  const CliRun b = Decode("--serverlog --frame-log --census " + log);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  // There are 439 frame-log lines followed by 22 census lines.
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 439 + 22);
  // The histories of four channels also match between the two recordings, bus voltage, uptime,
  // Unix time and downlink count among them.
  for (int ch : {197, 887, 892, 962})
    EXPECT_EQ(Decode("--history " + std::to_string(ch) + " " + kss).out,
              Decode("--serverlog --history " + std::to_string(ch) + " " + log).out);
}

}  // namespace
}  // namespace vorna3
