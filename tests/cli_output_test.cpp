// vorna3-decode's --sample, --values, --tlm and --csv, run as a program on a
// copy of the sample capture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using vorna3::support::ProgramRun;
using vorna3::support::RunOptions;
using vorna3::support::RunProgram;

// exitCode stays -1 unless the run sets it. out holds only standard output, not standard error.
struct DecodeRun {
  int exitCode = -1;
  QString out;
};

// vorna3-decode in the C locale.
DecodeRun Decode(const QStringList& args) {
  // A timeout fails the test, but its status and output are still returned so the later checks can
  // report what was printed.
  const ProgramRun r = RunProgram(VORNA3_DECODE_EXE, args, RunOptions().Env("LC_ALL", "C"));
  EXPECT_FALSE(r.timedOut);
  return {r.status, QString::fromStdString(r.out)};
}

QByteArray ReadAll(const QString& path) {
  return QByteArray::fromStdString(vorna3::support::ReadFile(path.toStdString()));
}

class DecodeWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.IsValid());
    // Every copy goes into "run 1", so the paths with a space must reach the program and come back
    // in its messages intact.
    ASSERT_TRUE(QDir(tmp_.QtPath()).mkdir("run 1"));
  }
  // A copy of the sample capture under `name` in a directory with a space.
  QString Copy(const QString& name) {
    const QString path = tmp_.QtPath() + "/run 1/" + name;
    EXPECT_TRUE(QFile::copy(VORNA3_SAMPLES_DIR "/pass.kss", path));
    return path;
  }
  vorna3::support::TempDir tmp_;
};

TEST_F(DecodeWrites, WritesReportAndCsvNextToTheInput) {
  const QString input = Copy("pass.kss");
  // The report and the CSV are named after the input with its extension replaced, in the same
  // directory.
  const QString base = tmp_.QtPath() + "/run 1/pass";
  const DecodeRun r = Decode({"--tlm", "--csv", input});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, base + ".tlm has been written\n" + base + ".csv has been written\n");

  const QList<QByteArray> report = ReadAll(base + ".tlm").split('\n');
  // Splitting at '\n' leaves one empty piece after the last CR LF, so 14 lines give 15 pieces.
  ASSERT_EQ(report.size(), 15);  // 14 lines, each closed by CR LF
  EXPECT_TRUE(report[0].startsWith("VORNA-3 Telemetry Decoder   "));
  EXPECT_TRUE(report[5].startsWith("Bus Voltage                     "));
  const QByteArray csv = ReadAll(base + ".csv");
  // There is one CR LF per row: one header row plus 439 frame rows.
  EXPECT_EQ(csv.count("\r\n"), 1 + 439);  // header and every telemetry frame of the pass
  EXPECT_TRUE(csv.startsWith("Bus Current;Bus Voltage;Board Temperature;"));
}

// --sample picks which sample of the selected channels to show. With no option it is #1, and
// 100000 is pulled down to the last one, #81.
TEST_F(DecodeWrites, SampleIsPulledDownToTheSelectedChannelsCount) {
  const QString input = Copy("pass.kss");
  struct Case {
    QStringList args;
    QString counter;
  } cases[] = {
      {{}, "Sample: #1 / 81\n"},
      {{"--sample", "5"}, "Sample: #5 / 81\n"},
      {{"--sample", "100000"}, "Sample: #81 / 81\n"},
  };
  for (const Case& c : cases) {
    const DecodeRun r = Decode(c.args + QStringList{"--values", input});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(c.counter)) << r.out.toStdString();
    // Each run prints 24 lines: 22 channel values, the "Sample:" counter and the reception time.
    EXPECT_EQ(r.out.count('\n'), 24);  // 22 channels, counter, reception time
  }
}

// An input named x.tlm would be overwritten by its own report. The program refuses, exits with 1
// and leaves the file byte for byte as it was.
TEST_F(DecodeWrites, RefusedOrFailedWriteExitsWithOne) {
  const QString asReport = Copy("x.tlm");
  const QByteArray before = ReadAll(asReport);
  DecodeRun r = Decode({"--tlm", asReport});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, asReport + " is the input file; nothing written\n");
  EXPECT_EQ(ReadAll(asReport), before);

  // A directory where the CSV file should go.
  const QString input = Copy("pass.kss");
  const QString csv = tmp_.QtPath() + "/run 1/pass.csv";
  // A directory in place of pass.csv makes the write fail. The exit status is 1 and the message
  // carries the reason after the path.
  ASSERT_TRUE(QDir().mkdir(csv));
  r = Decode({"--csv", input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.startsWith(csv + " could not be written: ")) << r.out.toStdString();
}

TEST(DecodeOptions, HelpListsTheWriteFlagsAndBadSampleIsAUsageError) {
  const QString help = Decode({"--help"}).out;
  for (const char* opt : {"--sample K", "--values", "--tlm", "--csv"})
    EXPECT_TRUE(help.contains(opt)) << opt;
  // A missing value, zero and a non-number after --sample are each a usage error with status 2.
  for (const QStringList& args : {QStringList{"--sample"}, QStringList{"--sample", "0"},
                                  QStringList{"--sample", "x", "f.kss"}}) {
    EXPECT_EQ(Decode(args).exitCode, 2) << args.join(' ').toStdString();
  }
}

}  // namespace
