/*
 * Holds the catalogue of the 22 defined telemetry channels and answers lookups by channel number.
 * A lookup first checks the number against the slot range, then reads a number-to-row index built
 * on first use, and returns the row or nothing. Panel captions are looked up directly by the
 * panel's enum value.
 */
#include "decoding/channel_table.h"

namespace vorna3 {

using enum DisplayKind;
using enum Panel;

const std::array<ChannelDef, 22> kChannelTable = {{
    {196, "Bus Current", "mA", Eps, TwoDecimals},
    {197, "Bus Voltage", "V", Eps, TwoDecimals},
    {198, "Board Temperature", "C", Eps, TwoDecimals},
    {254, "S1 State", "", Eps, StateWord},
    {255, "S1 Current", "mA", Eps, TwoDecimals},
    {256, "S1 Voltage", "V", Eps, TwoDecimals},
    {257, "S2 State", "", Eps, StateWord},
    {258, "S2 Current", "mA", Eps, TwoDecimals},
    {259, "S2 Voltage", "V", Eps, TwoDecimals},
    {886, "Software Ident", "", SafetyObc, Integer},
    {887, "Uptime", "", SafetyObc, Uptime},
    {888, "EPS Battery", "", SafetyObc, Integer},
    {889, "EPS Current", "", SafetyObc, Integer},
    {890, "Safe Mode", "", SafetyObc, Integer},
    {891, "Safe Reason", "", SafetyObc, Integer},
    {892, "Unix Time", "", SafetyObc, DateTime},
    {893, "Reboot Number", "", SafetyObc, Integer},
    {894, "Reboot Cause", "", SafetyObc, Integer},
    {959, "RSSI", "", Receiver, Integer},
    {960, "Freq Deviation", "", Receiver, Integer},
    {961, "Uplink Count", "", Receiver, Integer},
    {962, "Downlink Count", "", Receiver, Integer},
}};

namespace {
// Channel number -> table index, built once; -1 for undefined slots.
struct IndexMap {
  // signed char is enough here: row indices run 0..21, and -1 marks a slot without a row.
  std::array<signed char, kChannelSlots> index{};
  IndexMap() {
    index.fill(-1);
    for (size_t i = 0; i < kChannelTable.size(); ++i)
      index[kChannelTable[i].number] = static_cast<signed char>(i);
  }
};
const IndexMap& Map() {
  // Built on the first call and reused after that.
  static const IndexMap map;
  return map;
}
}  // namespace

int ChannelIndex(int number) {
  // Numbers outside 0..962 return -1 before the array is read.
  if (number < 0 || number >= kChannelSlots) return -1;
  return Map().index[number];
}

const ChannelDef* FindChannel(int number) {
  int i = ChannelIndex(number);
  // For example, 887 maps to row 10, "Uptime"; 100 has no row, so -1 gives nullptr.
  return i < 0 ? nullptr : &kChannelTable[i];
}

namespace {
// Indexed by the Panel value, so this order must stay Eps, SafetyObc, Receiver.
constexpr std::array<std::string_view, kPanels> kPanelCaptions = {"EPS", "Safety / OBC",
                                                                  "REVuDO Receiver"};
}  // namespace

std::string_view PanelCaption(Panel panel) {
  return kPanelCaptions[static_cast<size_t>(panel)];
}

}  // namespace vorna3
