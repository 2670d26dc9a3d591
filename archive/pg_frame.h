// A frame row of the team archive read back as the chunk codec hands frames
// over, so that tiles, passes and the readers treat both stores alike.
#pragma once

#include "archive/chunk_codec.h"
#include "archive/pg_db.h"

namespace vorna3 {

// The columns ReadPgFrame reads, in its order.
#define VORNA3_PG_FRAME_COLUMNS "t, flags, command, msg, bytes, raws"

// Row `row` of `r` (VORNA3_PG_FRAME_COLUMNS first) as a frame; false when it
// is damaged (values that do not read, a message column that is not the
// frame's own). The frame's bytes point into `r`.
bool ReadPgFrame(const PgResult& r, int row, ChunkFrame& f);

}  // namespace vorna3
