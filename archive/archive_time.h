// Times as the archive's users write and read them: UTC, milliseconds.
//
//   written:  2026-12-13T04:27:53.000Z
//   read:     2026-12-13T04:27:53.000Z, 2026-12-13T04:27:53Z, 2026-12-13
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/archive.h"

namespace vorna3 {

// The earliest and latest times the archive keeps: the years 1970 to 9999
// (a reception time outside them is not believed, and estimated instead).
inline constexpr UtcMillis kEarliestTime = 0;
inline constexpr UtcMillis kLatestTime = 253402300799999;  // 9999-12-31T23:59:59.999Z

// "2026-12-13T04:27:53.000Z" (24 characters).
std::string FormatUtcMillis(UtcMillis t);
void AppendUtcMillis(std::string& out, UtcMillis t);

// Reads the three forms above; nullopt for anything else (or a date that
// does not exist, such as 2026-02-30).
std::optional<UtcMillis> ParseUtcTime(std::string_view text);

// A reception time text as timestamp frames and server logs write it,
// "YYYY-MM-DD hh:mm:ss", read as UTC; nullopt when it is not one.
std::optional<UtcMillis> ParseReceptionText(std::string_view text);

// Milliseconds since 1970 of a proleptic Gregorian date.
UtcMillis UtcMillisOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millis = 0);

}  // namespace vorna3
