// limits.ini on disk: read (missing, with bad lines, unreadable), and a
// channel's line set or removed with every other line kept, or nothing
// changed when the file cannot be written.
#include "output/limits_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <csignal>

#include "settings/settings.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

using support::ReadFile;

TEST(LimitsFile, LiesBesideTheUsersConfFile) {
  EXPECT_EQ(UserLimitsPath(), UserConfigDir() + "/limits.ini");
}

TEST(LimitsFile, ReadingAMissingFileABadLineAndAFolder) {
  support::TempDir dir;
  const LimitsFileRead missing = ReadLimitsFile(dir.File("limits.ini"));
  EXPECT_FALSE(missing.exists);
  EXPECT_TRUE(missing.error.empty());
  EXPECT_TRUE(missing.limits.table.Empty());

  const LimitsFileRead read =
      ReadLimitsFile(dir.Write("limits.ini", "# bus\n197=6.4,6.8,8.4,8.6\n999=1,2,3,4\n"));
  EXPECT_TRUE(read.exists);
  EXPECT_TRUE(read.error.empty());
  EXPECT_EQ(read.limits.table.LevelOf(197, 6.5), Level::Yellow);
  ASSERT_EQ(read.limits.problems.size(), 1u);
  EXPECT_EQ(read.limits.problems[0].line, 3);

  // There, but not a file that can be read.
  ASSERT_TRUE(QDir().mkpath(dir.QtFile(QStringLiteral("sub/limits.ini"))));
  const LimitsFileRead folder = ReadLimitsFile(dir.File("sub/limits.ini"));
  EXPECT_TRUE(folder.exists);
  EXPECT_TRUE(folder.error.starts_with("cannot read " + dir.File("sub/limits.ini") + ": "))
      << folder.error;
}

TEST(LimitsFile, SettingALineKeepsEveryOtherLineAndMakesTheFolder) {
  support::TempDir dir;
  const std::string path = dir.File("new/vorna3/limits.ini");
  LimitsFileWrite w = SetLimitsInFile(path, 197, {6.4, 6.8, 8.4, 8.6});
  ASSERT_TRUE(w.written) << w.error;
  EXPECT_EQ(ReadFile(path), "197=6.4,6.8,8.4,8.6\n");
  EXPECT_EQ(w.limits.table.LevelOf(197, 9), Level::Red);

  // Edited by hand since: the edits stay, the bad line too (still said).
  support::TempDir mine;
  const std::string edited =
      mine.Write("limits.ini", "# my limits\n197=1,2,3,4\n999=x\n# temperature\n198=,,45,55\n");
  w = SetLimitsInFile(edited, 198, {std::nullopt, std::nullopt, 40, 50});
  ASSERT_TRUE(w.written);
  EXPECT_EQ(ReadFile(edited), "# my limits\n197=1,2,3,4\n999=x\n# temperature\n198=,,40,50\n");
  EXPECT_EQ(w.limits.problems.size(), 1u);
  w = SetLimitsInFile(edited, 197, {});
  ASSERT_TRUE(w.written);
  EXPECT_EQ(ReadFile(edited), "# my limits\n999=x\n# temperature\n198=,,40,50\n");
  EXPECT_EQ(w.limits.table.Of(197), nullptr);
}

TEST(LimitsFile, AFileThatCannotBeWrittenOrReadStaysAsItWas) {
  support::TempDir dir;
  // A folder that cannot be made (a plain file in its place): tests may run
  // as root, where permissions do not stop writes.
  dir.Write("plain", "a file");
  LimitsFileWrite w = SetLimitsInFile(dir.File("plain/limits.ini"), 197, {1, 2, 3, 4});
  EXPECT_FALSE(w.written);
  EXPECT_TRUE(w.error.starts_with("cannot write " + dir.File("plain/limits.ini") + ": "))
      << w.error;

  // A write cut short (the file size limit): the old file stays whole.
  const std::string old = "# a long comment that the limit cuts short\n197=1,2,3,4\n";
  const std::string path = dir.Write("limits.ini", old);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  w = SetLimitsInFile(path, 198, {1, 2, 3, 4});
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_FALSE(w.written);
  EXPECT_TRUE(w.error.starts_with("cannot write " + path + ": ")) << w.error;
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(w.limits.table.LevelOf(197, 0), Level::Red);  // the limits as they were

  // A file that is there but cannot be read is not replaced.
  ASSERT_TRUE(QDir().mkpath(dir.QtFile(QStringLiteral("sub/limits.ini"))));
  w = SetLimitsInFile(dir.File("sub/limits.ini"), 197, {1, 2, 3, 4});
  EXPECT_FALSE(w.written);
  EXPECT_TRUE(w.error.starts_with("cannot read " + dir.File("sub/limits.ini"))) << w.error;
}

}  // namespace
}  // namespace vorna3
