#include "decoding/payload_tables.h"

#include <array>

namespace vorna3 {

using enum Reader;

namespace {

const PayloadDef kPayloads[] = {
    {5, "", " OBC "},        {19, "File ", " File "}, {25, "Beacon ", " Beacon "},
    {33, "STRx ", " STRx "}, {46, "EPS ", " EPS "},   {51, "Automation ", " Automation "},
    {55, "WOD ", " WOD "},   {77, "ADCS ", " ADCS "}, {126, "Solar ", " Solar "},
};

// OBC housekeeping (payload 5, message 1).
const FieldDef kObcHousekeeping[] = {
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
const FieldDef kStrxStatus[] = {
    {18, S8, 959, nullptr},   // RSSI
    {19, S16, 960, nullptr},  // Freq Deviation
    {21, S16, 961, nullptr},  // Uplink Count
    {23, U16, 962, nullptr},  // Downlink Count
};

// Power bus (payload 46, message 240).
const FieldDef kEpsBus[] = {
    {18, S16, 196, [](double raw) { return raw * 0.005237; }},           // mA
    {20, S16, 197, [](double raw) { return raw * 0.0089931; }},          // V
    {22, S16, 198, [](double raw) { return raw * 0.372434 - 273.15; }},  // deg C
};

// Power switches (payload 46, message 244).
const FieldDef kEpsSwitches[] = {
    {18, Byte, 254, nullptr},                                   // S1 state code
    {19, U16, 255, [](double raw) { return raw / 1.5702; }},    // mA
    {21, U16, 256, [](double raw) { return raw * 0.0019; }},    // V
    {23, Byte, 257, nullptr},                                   // S2 state code
    {24, U16, 258, [](double raw) { return raw / 1.581; }},     // mA
    {26, U16, 259, [](double raw) { return raw * 0.001901; }},  // V
};

const MessageDef kMessages[] = {
    {5, 1, kObcHousekeeping, false, 0, 0}, {5, 176, {}, true, 18, 58},  // text message
    {33, 240, kStrxStatus, false, 0, 0},   {46, 240, kEpsBus, false, 0, 0},
    {46, 244, kEpsSwitches, false, 0, 0},
};

// (payload << 8 | message) -> index into kMessages + 1, 0 when not decoded.
struct MessageMap {
  std::array<uint8_t, 65536> index{};
  std::array<uint8_t, 256> payload{};  // index into kPayloads + 1
  MessageMap() {
    for (size_t i = 0; i < std::size(kMessages); ++i)
      index[kMessages[i].payload << 8 | kMessages[i].message] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < std::size(kPayloads); ++i)
      payload[kPayloads[i].id] = static_cast<uint8_t>(i + 1);
  }
};
const MessageMap& Map() {
  static const MessageMap map;
  return map;
}

}  // namespace

const PayloadDef* FindPayload(uint8_t id) {
  uint8_t i = Map().payload[id];
  return i ? &kPayloads[i - 1] : nullptr;
}

const MessageDef* FindMessage(uint8_t payload, uint8_t message) {
  uint8_t i = Map().index[payload << 8 | message];
  return i ? &kMessages[i - 1] : nullptr;
}

std::span<const MessageDef> DecodedMessages() {
  return kMessages;
}

}  // namespace vorna3
