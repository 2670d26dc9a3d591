// The archive's building blocks on their own: exact sums, time texts and the
// chunk blobs frames are kept in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "archive/archive_time.h"
#include "archive/chunk_codec.h"
#include "archive/exact_sum.h"
#include "archive/telemetry_values.h"
#include "archive/tiles.h"
#include "support/capture_builder.h"

namespace vorna3 {
namespace {

namespace fx = fixture;

double Sum(const std::vector<double>& values) {
  ExactSum s;
  for (const double v : values) s.Add(v);
  return s.Value();
}

TEST(ExactSum, RoundsOnceWhateverTheOrder) {
  const double half = std::ldexp(1.0, -53);  // half of an ulp of 1.0
  const struct {
    std::vector<double> values;
    double sum;
  } cases[] = {
      {std::vector<double>(10, 0.1), 1.0},  // a running sum gives 0.9999999999999999
      {{1.0, 1e-16, 1e-16}, 1.0000000000000002},
      {{1e16, 1.0, -1e16}, 1.0},
      {{1.0, half}, 1.0},                                    // a tie: to even
      {{1.0 + 2 * half, half}, 1.0 + 4 * half},              // a tie: to even
      {{1.0, half, std::ldexp(1.0, -106)}, 1.0 + 2 * half},  // just above the tie
      {{1.0, half, -std::ldexp(1.0, -106)}, 1.0},            // just below it
      {{8.0899310000000001, -8.0899310000000001, 27.031804000000022}, 27.031804000000022},
      {{}, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<double> v = c.values;
    EXPECT_EQ(Sum(v), c.sum) << v.size();
    std::reverse(v.begin(), v.end());
    EXPECT_EQ(Sum(v), c.sum) << v.size();
    // Put together from two halves, as tiles are.
    ExactSum a, b;
    for (size_t i = 0; i < v.size(); ++i) (i % 2 ? a : b).Add(v[i]);
    a.Add(b);
    EXPECT_EQ(a.Value(), c.sum) << v.size();
  }
}

TEST(ExactSum, ManyPartialsAreKept) {
  // Values of very different sizes need more partials than are kept inline.
  ExactSum s;
  std::vector<double> v;
  for (int e = -200; e <= 200; e += 25) v.push_back(std::ldexp(1.0, e));
  for (const double x : v) s.Add(x);
  for (const double x : v) s.Add(-x);
  s.Add(3.0);
  EXPECT_EQ(s.Value(), 3.0);
}

TEST(ArchiveTime, WrittenAndRead) {
  const UtcMillis t = UtcMillisOf(2026, 12, 13, 4, 27, 53, 123);
  EXPECT_EQ(FormatUtcMillis(t), "2026-12-13T04:27:53.123Z");
  EXPECT_EQ(FormatUtcMillis(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatUtcMillis(kLatestTime), "9999-12-31T23:59:59.999Z");
  const struct {
    const char* text;
    std::optional<UtcMillis> time;
  } cases[] = {
      {"2026-12-13T04:27:53.123Z", t},
      {"2026-12-13T04:27:53Z", t - 123},
      {"2026-12-13", UtcMillisOf(2026, 12, 13)},
      {"2024-02-29", UtcMillisOf(2024, 2, 29)},
      {"2026-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-13T24:00:00Z", std::nullopt},
      {"2026-12-13T04:27:53", std::nullopt},
      {"2026-12-13 04:27:53", std::nullopt},
      {"2026-12-13T04:27:53.12Z", std::nullopt},
      {"1969-12-31", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUtcTime(c.text), c.time) << c.text;
  EXPECT_EQ(ParseReceptionText("2018-01-19 12:34:56"), UtcMillisOf(2018, 1, 19, 12, 34, 56));
  EXPECT_EQ(ParseReceptionText("2018-01-19T12:34:56"), std::nullopt);
  EXPECT_EQ(ParseReceptionText("2018-01-19 12:34:5"), std::nullopt);
}

// Frames of every kind a chunk holds, read back as they were put in.
TEST(ChunkCodec, FramesComeBackAsTheyWent) {
  const std::vector<uint8_t> eps =
      fx::TelemetryFrame(5, 46, 240, fx::EpsPower{100, 900, 810}.Fields());
  const std::vector<uint8_t> shortEps(eps.begin(),
                                      eps.begin() + 18);  // fields from an earlier frame
  const std::vector<uint8_t> other = {0x82, 0xA0, 0xC0, 0xDB};
  const int32_t epsRaws[] = {100, 900, 810};
  const int32_t oldRaws[] = {-7, 1234, 0};
  const UtcMillis slot = SlotOf(UtcMillisOf(2024, 5, 17, 9, 41, 23));
  const UtcMillis t0 = SlotStart(slot);
  FrameBatch batch;
  batch.Add({t0, false, 0, eps, true, 46, 240, epsRaws});
  batch.Add({t0 + 65535, true, 0x10, other, false, 0, 0, {}});
  batch.Add({t0 + 7, false, -1, shortEps, true, 46, 240, oldRaws});
  batch.Add({t0 + 8, false, 0, {}, false, 0, 0, {}});
  EXPECT_FALSE(batch[0].keptValues);
  EXPECT_TRUE(batch[2].keptValues);

  std::vector<uint8_t> blob;
  for (size_t i = 0; i < batch.size(); ++i) EncodeFrame(blob, slot, batch[i]);
  ChunkReader reader(blob, slot);
  for (size_t i = 0; i < batch.size(); ++i) {
    ChunkFrame f;
    ASSERT_TRUE(reader.Next(f)) << i;
    const FrameBatch::Frame in = batch[i];
    EXPECT_EQ(f.time, in.time);
    EXPECT_EQ(f.estimatedTime, in.estimatedTime);
    EXPECT_EQ(f.command, in.command);
    EXPECT_EQ(f.telemetry, in.telemetry);
    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), in.bytes.begin(), in.bytes.end()));
    if (in.telemetry) {
      ASSERT_EQ(f.rawCount, in.raws.size());
      EXPECT_TRUE(std::equal(in.raws.begin(), in.raws.end(), f.raws));
      EXPECT_EQ(f.message, FindChannelSource(196)->message);
    }
  }
  ChunkFrame end;
  EXPECT_FALSE(reader.Next(end));
  EXPECT_FALSE(reader.Damaged());

  // Cut anywhere but between frames, a blob is damaged, never over-read.
  std::vector<size_t> boundaries = {0};
  {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < batch.size(); ++i) {
      EncodeFrame(b, slot, batch[i]);
      boundaries.push_back(b.size());
    }
  }
  for (size_t n = 0; n < blob.size(); ++n) {
    const std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<long>(n));
    ChunkReader r(cut, slot);
    size_t frames = 0;
    for (ChunkFrame f; r.Next(f);) ++frames;
    const bool boundary = std::count(boundaries.begin(), boundaries.end(), n) > 0;
    EXPECT_EQ(r.Damaged(), !boundary) << n;
  }
  // Unknown flags are damage too.
  std::vector<uint8_t> flags = blob;
  flags[2] |= 0x80;
  ChunkReader r(flags, slot);
  ChunkFrame f;
  EXPECT_FALSE(r.Next(f));
  EXPECT_TRUE(r.Damaged());
}

// A tile read from the file is outside input: one that reads cleanly writes
// back the same, and sums that no field can reach are damage, also when each
// of their parts alone looks possible.
TEST(TileCodec, ATileReadsBackAsWrittenAndImpossibleSumsAreDamage) {
  const TileKey key{0x2EF0, 16, 400};
  TileStats t;
  const double a[] = {7.25, -3}, b[] = {8.5, 1e-300};
  t.Add((int64_t{400} << 16) + 5, a);
  t.Add((int64_t{400} << 16) + 900, b);
  TileStats back;
  ASSERT_TRUE(DecodeTile(EncodeTile(t, key), key, back));
  EXPECT_TRUE(back.SameAs(t));

  const auto blob = [](std::initializer_list<double> partials) {
    std::vector<uint8_t> out = {1, 0, 0, 1};  // one frame at the tile's start, one field
    const auto put = [&out](double d) {
      uint8_t bytes[8];
      std::memcpy(bytes, &d, 8);
      for (const uint8_t byte : bytes) out.push_back(byte);
    };
    put(0);
    put(0);
    out.push_back(static_cast<uint8_t>(partials.size()));
    for (const double p : partials) put(p);
    return out;
  };
  TileStats read;
  EXPECT_TRUE(DecodeTile(blob({0x1p511, 0x1p511}), key, read));
  EXPECT_FALSE(DecodeTile(blob({0x1p512, 0x1p512}), key, read));  // 2^513 in all
  EXPECT_FALSE(DecodeTile(blob({0x1p513}), key, read));
  EXPECT_FALSE(DecodeTile(blob({std::nan("")}), key, read));
}

}  // namespace
}  // namespace vorna3
