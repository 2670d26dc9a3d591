// The texts the window shows for one sample index: every channel's value
// field, the sample counter and the reception time. The window mirrors these
// texts, the TLM report writes them and the command-line tool prints them.
#pragma once

#include <QLocale>
#include <QString>
#include <array>

#include "decoding/channel_store.h"
#include "decoding/channel_table.h"

namespace vorna3 {

class DisplayModel {
 public:
  explicit DisplayModel(const QLocale& locale = QLocale::system());

  // Empties every value field (the counter and reception time stay).
  void ClearValues();

  // Sets the scroll maximum to the selected channel's count, pulls the index
  // into 1..maximum and fills every field for that sample. A channel without
  // samples gives "#0 / 0" and every field its empty-slot text.
  void Refresh(const ChannelStore& store, int selectedChannel);
  // Moves to sample k (clamped like a scroll bar) and refreshes.
  void SetSampleIndex(int k, const ChannelStore& store, int selectedChannel);

  int SampleIndex() const { return index_; }  // 1.., also when there are no samples
  int ScrollMax() const { return max_; }
  const QString& CounterText() const { return counter_; }
  const QString& RxText() const { return rx_; }
  // Value text of a defined channel (empty for any other number).
  const QString& ValueText(int channel) const;
  const QLocale& Locale() const { return locale_; }

 private:
  QLocale locale_;
  int index_ = 1;
  int max_ = 0;
  QString counter_;
  QString rx_;
  std::array<QString, kChannelTable.size()> values_;
  QString none_;
};

}  // namespace vorna3
