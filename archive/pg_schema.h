// The team archive's tables (version 1), the digest of a frame's bytes that
// orders the exclusion constraint's index, and the locks writers take.
#pragma once

#include <cstdint>

namespace vorna3 {

// gen_random_uuid() is in the server from version 13 on.
inline constexpr int kPgLeastServer = 130000;

// Advisory locks: "VNA3" and what is locked. Both are held to the end of a
// transaction.
inline constexpr int32_t kPgLockClass = 0x564E4133;
inline constexpr int32_t kPgLockSchema = 1;  // making the tables
inline constexpr int32_t kPgLockWrite = 2;   // passes and tiles, read and rewritten

// The first 64 bits of the MD5 of a frame's bytes: equal bytes give equal
// digests, and a digest first in the index keeps inserts quick (bytes
// first, the index's pages hold ranges of long keys).
#define VORNA3_PG_DIGEST(bytes) "(('x' || left(md5(" bytes "), 16))::bit(64)::bigint)"

// A frame's time is whatever its source gave (a file's modification time may
// lie before 1970); the check keeps t ± 30000 within bigint.
inline constexpr const char* kPgSchema = R"sql(
CREATE SCHEMA IF NOT EXISTS vorna3;
CREATE TABLE vorna3.archive(
  version integer NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid(),
  pass_gap_ms bigint NOT NULL,
  made timestamptz NOT NULL DEFAULT now());
CREATE TABLE vorna3.source(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  kind smallint NOT NULL,
  path text NOT NULL,
  label text NOT NULL,
  frames_done bigint NOT NULL DEFAULT 0,
  complete boolean NOT NULL DEFAULT false,
  size bigint NOT NULL DEFAULT 0,
  head_hash bigint NOT NULL DEFAULT 0,
  estimated_time bigint NOT NULL DEFAULT 0,
  UNIQUE(kind, path));
CREATE TABLE vorna3.run(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  source bigint NOT NULL REFERENCES vorna3.source(id),
  begun bigint NOT NULL,
  frames_done_before bigint NOT NULL,
  complete_before boolean NOT NULL,
  first_t bigint,
  last_t bigint);
CREATE TABLE vorna3.frame(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  t bigint NOT NULL CHECK (abs(t) < 4611686018427387904),
  bytes bytea NOT NULL,
  h bigint NOT NULL GENERATED ALWAYS AS )sql" VORNA3_PG_DIGEST("bytes") R"sql( STORED,
  command smallint NOT NULL,
  flags smallint NOT NULL,
  msg integer,
  raws bytea,
  run bigint NOT NULL,
  CONSTRAINT frame_once EXCLUDE USING gist (
    h WITH =, bytes WITH =, int8range(t - 30000, t + 30000) WITH &&));
CREATE INDEX frame_time ON vorna3.frame(t, id);
CREATE INDEX frame_message ON vorna3.frame(msg, t, id) WHERE msg IS NOT NULL;
CREATE TABLE vorna3.frame_run(
  frame bigint NOT NULL REFERENCES vorna3.frame(id),
  run bigint NOT NULL,
  PRIMARY KEY(frame, run));
CREATE TABLE vorna3.pass(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  first_ms bigint NOT NULL,
  last_ms bigint NOT NULL,
  frames bigint NOT NULL,
  telemetry bigint NOT NULL);
CREATE INDEX pass_first ON vorna3.pass(first_ms);
CREATE INDEX pass_last ON vorna3.pass(last_ms);
CREATE TABLE vorna3.pass_source(
  pass bigint NOT NULL REFERENCES vorna3.pass(id) ON DELETE CASCADE,
  source bigint NOT NULL REFERENCES vorna3.source(id),
  PRIMARY KEY(pass, source));
CREATE TABLE vorna3.tile(
  msg integer NOT NULL,
  level smallint NOT NULL,
  idx bigint NOT NULL,
  data bytea NOT NULL,
  PRIMARY KEY(msg, level, idx));
)sql";

// A frame's flags in the frame table.
enum PgFrameFlag : int16_t {
  kPgEstimated = 1,
  kPgTelemetry = 2,
  kPgKeptValues = 4,  // raws holds the values: the frame's own bytes do not give them
};

}  // namespace vorna3
