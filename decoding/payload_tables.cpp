#include "decoding/payload_tables.h"

namespace vorna3 {

using enum Reader;

namespace {

constexpr PayloadDef kPayloads[] = {
    {5, "", " OBC "},        {19, "File ", " File "}, {25, "Beacon ", " Beacon "},
    {33, "STRx ", " STRx "}, {46, "EPS ", " EPS "},   {51, "Automation ", " Automation "},
    {55, "WOD ", " WOD "},   {77, "ADCS ", " ADCS "}, {126, "Solar ", " Solar "},
};

// OBC housekeeping (payload 5, message 1).
constexpr FieldDef kObcHousekeeping[] = {
    {18, Byte, 886, nullptr},  // Software Ident
    {19, U32, 887, nullptr},   // Uptime, seconds
    {23, U16, 888, nullptr},   // EPS Battery
    {25, U16, 889, nullptr},   // EPS Current
    {27, Byte, 890, nullptr},  // Safe Mode
    {28, Byte, 891, nullptr},  // Safe Reason
    {29, U32, 892, nullptr},   // Unix Time, seconds since 1970
    {33, Byte, 893, nullptr},  // Reboot Number
    {34, Byte, 894, nullptr},  // Reboot Cause
};

// Receiver status (payload 33, message 240).
constexpr FieldDef kStrxStatus[] = {
    {18, S8, 959, nullptr},   // RSSI
    {19, S16, 960, nullptr},  // Freq Deviation
    {21, S16, 961, nullptr},  // Uplink Count
    {23, U16, 962, nullptr},  // Downlink Count
};

// Power bus (payload 46, message 240).
constexpr FieldDef kEpsBus[] = {
    {18, S16, 196, [](double raw) { return raw * 0.005237; }},           // mA
    {20, S16, 197, [](double raw) { return raw * 0.0089931; }},          // V
    {22, S16, 198, [](double raw) { return raw * 0.372434 - 273.15; }},  // deg C
};

// Power switches (payload 46, message 244).
constexpr FieldDef kEpsSwitches[] = {
    {18, Byte, 254, nullptr},                                   // S1 state code
    {19, U16, 255, [](double raw) { return raw / 1.5702; }},    // mA
    {21, U16, 256, [](double raw) { return raw * 0.0019; }},    // V
    {23, Byte, 257, nullptr},                                   // S2 state code
    {24, U16, 258, [](double raw) { return raw / 1.581; }},     // mA
    {26, U16, 259, [](double raw) { return raw * 0.001901; }},  // V
};

constexpr MessageDef kMessages[] = {
    {5, 1, kObcHousekeeping, false, 0, 0}, {5, 176, {}, true, 18, 58},  // text message
    {33, 240, kStrxStatus, false, 0, 0},   {46, 240, kEpsBus, false, 0, 0},
    {46, 244, kEpsSwitches, false, 0, 0},
};

static_assert(std::size(kObcHousekeeping) <= kMaxFields && std::size(kStrxStatus) <= kMaxFields &&
              std::size(kEpsBus) <= kMaxFields && std::size(kEpsSwitches) <= kMaxFields);

static_assert(std::size(kMessages) == kDecodedMessages);

constexpr FrameKindTable BuildFrameKinds() {
  FrameKindTable t{};
  // Kind 0: an unknown payload, only logged, with a frame-type line.
  t.kinds[0] = {nullptr, nullptr, true, -1, 0};
  uint8_t n = 1;
  for (const PayloadDef& p : kPayloads) {
    t.kinds[n] = {&p, nullptr, !p.typeText.empty(), -1, 0};
    for (int m = 0; m < 256; ++m) t.index[p.id << 8 | m] = n;
    ++n;
  }
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    const MessageDef& m = kMessages[i];
    const FrameKind& payload = t.kinds[t.index[m.payload << 8]];
    t.kinds[n] = {payload.payload, &m, payload.typeLine, static_cast<int8_t>(i),
                  static_cast<uint8_t>(LastFieldPosition(m))};
    t.index[m.payload << 8 | m.message] = n;
    ++n;
  }
  return t;
}

}  // namespace

constinit const FrameKindTable kFrameKindTable = BuildFrameKinds();

}  // namespace vorna3
