// Writing to the team archive: runs, batches of frames whose duplicates the
// database decides, passes merged and tiles kept up to date.
#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "archive/chunk_codec.h"
#include "archive/frame_batch.h"
#include "archive/pg_archive.h"
#include "archive/pg_schema.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

// Transactions that lost a race (a deadlock between two writers, a winner
// taken back meanwhile) are tried again this often.
constexpr int kAttempts = 5;

bool Retryable(const std::string& state) {
  return state == "40P01" || state == "40001" || state == "23503";
}

uint64_t KeyOf(UtcMillis t, std::span<const uint8_t> bytes) {
  const size_t h = std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return static_cast<uint64_t>(h) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(t);
}

std::vector<uint8_t> PackRaws(std::span<const int32_t> raws) {
  std::vector<uint8_t> out;
  for (const int32_t r : raws)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(r) >> (8 * i)));
  return out;
}

}  // namespace

ArchiveStatus PgArchive::BeginRun(const SourceInfo& src, const SourceFingerprint& fp,
                                  RunStart& out) {
  out = {};
  PgTx tx(db_, PgTx::Kind::Write);
  if (!tx.Open()) return db_.Fail();
  PgParams key;
  key.Int4(static_cast<int32_t>(src.kind)).Text(src.path);
  PgParams add = key;
  add.Text(src.label).Int8(static_cast<int64_t>(fp.size)).Int8(static_cast<int64_t>(fp.headHash));
  add.Int8(fp.modified);
  PgResult r = db_.Exec(
      "INSERT INTO source(kind, path, label, size, head_hash, estimated_time) "
      "VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT (kind, path) DO NOTHING RETURNING id",
      add);
  if (!r.ok()) return db_.Fail(r);
  int64_t source = 0;
  if (r.Rows() == 1) {
    source = r.Int(0, 0);
    out.estimatedTime = fp.modified;
  } else {
    r = db_.Exec(
        "SELECT id, frames_done, complete, size, head_hash, estimated_time FROM source "
        "WHERE kind = $1 AND path = $2 FOR UPDATE",
        key);
    if (!r.ok() || r.Rows() != 1) return r.ok() ? db_.Changed() : db_.Fail(r);
    source = r.Int(0, 0);
    const auto size = static_cast<uint64_t>(r.Int(0, 3));
    const auto head = static_cast<uint64_t>(r.Int(0, 4));
    // The same file: as large or larger (a capture grows), with the same first
    // bytes. A file smaller than those bytes must be unchanged.
    const bool same =
        fp.headHash == head && (size >= kFingerprintHeadBytes ? fp.size >= size : fp.size == size);
    if (same) {
      out.framesDone = static_cast<uint64_t>(r.Int(0, 1));
      out.complete = r.Int(0, 2) != 0 && fp.size == size;
      out.estimatedTime = r.Int(0, 5);
    } else {
      out.estimatedTime = fp.modified;
    }
    PgParams update;
    update.Int8(source).Text(src.label).Int8(static_cast<int64_t>(fp.size));
    update.Int8(static_cast<int64_t>(fp.headHash)).Int8(out.estimatedTime);
    update.Int8(static_cast<int64_t>(out.framesDone)).Bool(out.complete);
    if (!db_.Exec("UPDATE source SET label = $2, size = $3, head_hash = $4, estimated_time = $5, "
                  "frames_done = $6, complete = $7 WHERE id = $1",
                  update)
             .ok())
      return db_.Fail();
  }
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  PgParams run;
  run.Int8(source).Int8(now).Int8(static_cast<int64_t>(out.framesDone)).Bool(out.complete);
  r = db_.Exec(
      "INSERT INTO run(source, begun, frames_done_before, complete_before) "
      "VALUES($1, $2, $3, $4) RETURNING id",
      run);
  if (!r.ok()) return db_.Fail(r);
  out.run = r.Int(0, 0);
  if (!tx.Commit()) return db_.Fail();
  runSource_[out.run] = source;
  return {};
}

ArchiveStatus PgArchive::FinishRun(RunId run) {
  int64_t source = 0;
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  PgParams p;
  p.Int8(source);
  if (!db_.Exec("UPDATE source SET complete = true WHERE id = $1", p).ok()) return db_.Fail();
  return {};
}

ArchiveStatus PgArchive::Add(RunId run, const FrameBatch& batch, uint64_t framesDone,
                             AddCounts& counts) {
  for (int attempt = 1;; ++attempt) {
    const ArchiveStatus st = AddOnce(run, batch, framesDone, counts);
    if (st.ok() || attempt == kAttempts || db_.Lost() || !Retryable(db_.LastState())) return st;
  }
}

ArchiveStatus PgArchive::AddOnce(RunId run, const FrameBatch& batch, uint64_t framesDone,
                                 AddCounts& counts) {
  counts = {};
  int64_t source = 0;
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  PgTx tx(db_, PgTx::Kind::Write);
  if (!tx.Open()) return db_.Fail();

  // Every frame offered, in the order the source holds it: the database
  // keeps the first of equal frames less than 60 s apart and refuses the
  // others (waiting for another writer's frame until it commits).
  PgArray times(kPgInt8), bytes(kPgBytea), commands(kPgInt2), flags(kPgInt2), messages(kPgInt4),
      raws(kPgBytea);
  UtcMillis first = std::numeric_limits<UtcMillis>::max(), last = 0;
  std::unordered_map<uint64_t, std::vector<uint32_t>> byKey;
  for (size_t i = 0; i < batch.size(); ++i) {
    const FrameBatch::Frame f = batch[i];
    ++counts.frames;
    if (f.telemetry) ++counts.telemetryFrames;
    if (f.estimatedTime) ++counts.estimated;
    first = std::min(first, f.time);
    last = std::max(last, f.time);
    times.Int8(f.time);
    bytes.Bytes(f.bytes);
    commands.Int2(static_cast<int16_t>(f.command));
    const bool kept = f.telemetry && f.keptValues;
    flags.Int2(static_cast<int16_t>((f.estimatedTime ? kPgEstimated : 0) |
                                    (f.telemetry ? kPgTelemetry : 0) | (kept ? kPgKeptValues : 0)));
    const uint16_t key = MessageKey(f.payload, f.message);
    if (f.telemetry && MessageOfKey(key))
      messages.Int4(key);
    else
      messages.Null();
    if (kept)
      raws.Bytes(PackRaws(f.raws));
    else
      raws.Null();
    byKey[KeyOf(f.time, f.bytes)].push_back(static_cast<uint32_t>(i));
  }
  PgParams insert;
  insert.Array(times).Array(bytes).Array(commands).Array(flags).Array(messages).Array(raws);
  insert.Int8(run);
  const PgResult added = db_.Exec(
      "INSERT INTO frame(t, bytes, command, flags, msg, raws, run) "
      "SELECT x.t, x.b, x.c, x.f, x.m, x.r, $7 FROM unnest($1::int8[], $2::bytea[], $3::int2[], "
      "$4::int2[], $5::int4[], $6::bytea[]) WITH ORDINALITY AS x(t, b, c, f, m, r, n) "
      "ORDER BY x.n ON CONFLICT DO NOTHING RETURNING id, t, bytes",
      insert);
  if (!added.ok()) return db_.Fail(added);

  // Which frames went in: of equal ones, the first in the batch.
  std::vector<uint8_t> in(batch.size(), 0);
  std::unordered_set<int64_t> newIds;
  for (int row = 0; row < added.Rows(); ++row) {
    const UtcMillis t = added.Int(row, 1);
    const std::span<const uint8_t> b = added.Bytes(row, 2);
    newIds.insert(added.Int(row, 0));
    for (const uint32_t i : byKey[KeyOf(t, b)]) {
      const FrameBatch::Frame f = batch[i];
      if (!in[i] && f.time == t && std::equal(f.bytes.begin(), f.bytes.end(), b.begin(), b.end())) {
        in[i] = 1;
        break;
      }
    }
  }
  counts.added = static_cast<uint64_t>(added.Rows());
  counts.archived = counts.frames - counts.added;

  // The others: the frame that won, which this run had too.
  std::vector<int64_t> alsoHad;
  std::vector<UtcMillis> archivedTimes;
  if (counts.archived > 0) {
    PgArray lostTimes(kPgInt8), lostBytes(kPgBytea);
    for (size_t i = 0; i < batch.size(); ++i)
      if (!in[i]) {
        lostTimes.Int8(batch[i].time);
        lostBytes.Bytes(batch[i].bytes);
      }
    PgParams lookup;
    lookup.Array(lostTimes).Array(lostBytes);
    const PgResult won = db_.Exec(
        "SELECT w.id, w.t, w.run FROM unnest($1::int8[], $2::bytea[]) AS x(t, b) "
        "CROSS JOIN LATERAL (SELECT f.id, f.t, f.run FROM frame f "
        "WHERE f.h = " VORNA3_PG_DIGEST("x.b") " AND f.bytes = x.b "
        "AND int8range(f.t - 30000, f.t + 30000) && int8range(x.t - 30000, x.t + 30000) "
        "ORDER BY abs(f.t - x.t), f.id LIMIT 1) w",
        lookup);
    if (!won.ok()) return db_.Fail(won);
    // A winner taken back meanwhile: the batch goes in again.
    if (static_cast<uint64_t>(won.Rows()) != counts.archived) return db_.Changed();
    for (int row = 0; row < won.Rows(); ++row) {
      // The run's span holds the frames it had, to find them when it is
      // taken back.
      first = std::min(first, won.Int(row, 1));
      last = std::max(last, won.Int(row, 1));
      if (won.Int(row, 2) != run) alsoHad.push_back(won.Int(row, 0));
      if (!newIds.count(won.Int(row, 0))) archivedTimes.push_back(won.Int(row, 1));
    }
  }
  if (!alsoHad.empty()) {
    std::sort(alsoHad.begin(), alsoHad.end());
    alsoHad.erase(std::unique(alsoHad.begin(), alsoHad.end()), alsoHad.end());
    PgArray frames(kPgInt8);
    for (const int64_t id : alsoHad) frames.Int8(id);
    PgParams p;
    p.Array(frames).Int8(run);
    if (!db_.Exec("INSERT INTO frame_run(frame, run) SELECT unnest($1::int8[]), $2 "
                  "ON CONFLICT DO NOTHING",
                  p)
             .ok())
      return db_.Fail();
  }

  // Passes and tiles: one writer at a time, from here to the commit.
  if (ArchiveStatus st = Lock(); !st.ok()) return st;
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < batch.size(); ++i)
    if (in[i]) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return SlotOf(batch[a].time) < SlotOf(batch[b].time);
  });
  TileBuilder tiles;
  for (const uint32_t i : order) tiles.AddFrame(batch[i]);
  if (ArchiveStatus st = MergeTiles(tiles.Finish()); !st.ok()) return st;

  // The new frames' runs without a gap longer than the pass gap.
  std::vector<std::pair<UtcMillis, bool>> addedTimes;
  for (const uint32_t i : order) addedTimes.emplace_back(batch[i].time, batch[i].telemetry);
  std::sort(addedTimes.begin(), addedTimes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PassRun> runs;
  for (size_t i = 0; i < addedTimes.size(); ++i) {
    if (i == 0 || addedTimes[i].first - addedTimes[i - 1].first > passGapMs_)
      runs.push_back({addedTimes[i].first, addedTimes[i].first, 0, 0});
    runs.back().last = addedTimes[i].first;
    ++runs.back().frames;
    if (addedTimes[i].second) ++runs.back().telemetry;
  }
  if (ArchiveStatus st = MergePasses(runs, source); !st.ok()) return st;
  if (ArchiveStatus st = AddPassSources(archivedTimes, source); !st.ok()) return st;

  PgParams progress;
  progress.Int8(source).Int8(static_cast<int64_t>(framesDone));
  PgParams span;
  span.Int8(run).Int8(first).Int8(last);
  if (!db_.Exec("UPDATE source SET frames_done = $2 WHERE id = $1", progress).ok() ||
      (!batch.empty() &&
       !db_.Exec("UPDATE run SET first_t = LEAST(first_t, $2), last_t = GREATEST(last_t, $3) "
                 "WHERE id = $1",
                 span)
            .ok()) ||
      !tx.Commit())
    return db_.Fail();
  return {};
}

ArchiveStatus PgArchive::MergePasses(const std::vector<PassRun>& runs, int64_t source) {
  for (PassRun r : runs) {
    // The passes this run touches or comes within the gap of.
    PgParams nearParams;
    nearParams.Int8(r.last + passGapMs_).Int8(r.first - passGapMs_);
    const PgResult near = db_.Exec(
        "SELECT id, first_ms, last_ms, frames, telemetry FROM pass "
        "WHERE first_ms <= $1 AND last_ms >= $2 ORDER BY first_ms",
        nearParams);
    if (!near.ok()) return db_.Fail(near);
    PgArray old(kPgInt8);
    for (int i = 0; i < near.Rows(); ++i) {
      old.Int8(near.Int(i, 0));
      r.first = std::min(r.first, near.Int(i, 1));
      r.last = std::max(r.last, near.Int(i, 2));
      r.frames += static_cast<uint64_t>(near.Int(i, 3));
      r.telemetry += static_cast<uint64_t>(near.Int(i, 4));
    }
    PgParams pass;
    pass.Int8(r.first).Int8(r.last).Int8(static_cast<int64_t>(r.frames));
    pass.Int8(static_cast<int64_t>(r.telemetry));
    int64_t id = 0;
    PgArray sources(kPgInt8);
    sources.Int8(source);
    if (near.Rows() == 1) {
      // The common case (a pass goes on): the pass keeps its row.
      id = near.Int(0, 0);
      pass.Int8(id);
      if (!db_.Exec("UPDATE pass SET first_ms = $1, last_ms = $2, frames = $3, telemetry = $4 "
                    "WHERE id = $5",
                    pass)
               .ok())
        return db_.Fail();
    } else {
      PgParams ids;
      ids.Array(old);
      const PgResult had =
          db_.Exec("DELETE FROM pass_source WHERE pass = ANY($1::int8[]) RETURNING source", ids);
      if (!had.ok() || !db_.Exec("DELETE FROM pass WHERE id = ANY($1::int8[])", ids).ok())
        return db_.Fail();
      for (int i = 0; i < had.Rows(); ++i) sources.Int8(had.Int(i, 0));
      const PgResult made = db_.Exec(
          "INSERT INTO pass(first_ms, last_ms, frames, telemetry) VALUES($1, $2, $3, $4) "
          "RETURNING id",
          pass);
      if (!made.ok()) return db_.Fail(made);
      id = made.Int(0, 0);
    }
    PgParams add;
    add.Int8(id).Array(sources);
    if (!db_.Exec("INSERT INTO pass_source(pass, source) SELECT $1, unnest($2::int8[]) "
                  "ON CONFLICT DO NOTHING",
                  add)
             .ok())
      return db_.Fail();
  }
  return {};
}

ArchiveStatus PgArchive::AddPassSources(std::vector<UtcMillis>& times, int64_t source) {
  if (times.empty()) return {};
  // Frames no more than the pass gap apart are in one pass: one time of
  // each such run finds it.
  std::sort(times.begin(), times.end());
  PgArray firsts(kPgInt8);
  for (size_t i = 0; i < times.size(); ++i)
    if (i == 0 || times[i] - times[i - 1] > passGapMs_) firsts.Int8(times[i]);
  PgParams p;
  p.Array(firsts).Int8(source);
  if (!db_.Exec("INSERT INTO pass_source(pass, source) SELECT DISTINCT p.id, $2 "
                "FROM unnest($1::int8[]) AS x(t) CROSS JOIN LATERAL (SELECT id, last_ms FROM pass "
                "WHERE first_ms <= x.t ORDER BY first_ms DESC LIMIT 1) p WHERE p.last_ms >= x.t "
                "ON CONFLICT DO NOTHING",
                p)
           .ok())
    return db_.Fail();
  return {};
}

}  // namespace vorna3
