// The catalogue of telemetry channels: number, name, unit, panel and how the
// value is shown. Channel numbers are the keys used everywhere else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vorna3 {

inline constexpr int kChannelSlots = 963;  // channel numbers 0..962
inline constexpr int kMaxSamples = 1000;   // samples 1..1000 per channel

enum class DisplayKind { TwoDecimals, StateWord, Integer, Uptime, DateTime };
// The panel of the window a channel's value is shown on.
enum class Panel { Eps, SafetyObc, Receiver };
inline constexpr size_t kPanels = 3;

struct ChannelDef {
  int number;
  std::string_view name;
  std::string_view unit;  // empty when the channel has no unit
  Panel panel;            // where the window shows it
  DisplayKind kind;
};

// The 22 defined channels, in ascending channel number.
extern const std::array<ChannelDef, 22> kChannelTable;

// The row of `number`, or nullptr for a slot without a defined channel.
const ChannelDef* FindChannel(int number);

// Index of `number` in kChannelTable, or -1.
int ChannelIndex(int number);

// The caption of a panel's frame ("EPS", "Safety / OBC", "REVuDO Receiver").
std::string_view PanelCaption(Panel panel);

}  // namespace vorna3
