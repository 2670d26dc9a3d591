/*
 * Holds the counter, reception time and value texts of one sample, all rebuilt together by Refresh
 * from a ChannelStore.
 */
#include "session/display_model.h"

#include "session/texts.h"

namespace vorna3 {

DisplayModel::DisplayModel(const QLocale& locale) : locale_(locale) {
  // Values are formatted in this locale without a group separator.
  locale_.setNumberOptions(locale_.numberOptions() | QLocale::OmitGroupSeparator);
}

void DisplayModel::ClearValues() {
  for (QString& v : values_) v.clear();
}

const QString& DisplayModel::ValueText(int channel) const {
  const int i = ChannelIndex(channel);
  return i < 0 ? none_ : values_[i];
}

void DisplayModel::Refresh(const ChannelStore& store, int selectedChannel) {
  max_ = store.Count(selectedChannel);
  if (index_ > max_) index_ = max_;
  // Clamping to the maximum first and then to 1 leaves the index at 1 when there are no samples,
  // and k is then 0. A count of 5 with index 8 gives "#5 / 5".
  if (index_ < 1) index_ = 1;
  const int k = max_ > 0 ? index_ : 0;
  counter_ = QStringLiteral("#%1 / %2").arg(k).arg(max_);
  for (size_t i = 0; i < kChannelTable.size(); ++i) {
    const ChannelDef& c = kChannelTable[i];
    values_[i] = FormatValue(c.kind, store.Value(c.number, k), locale_);
  }
  rx_ = Latin1(store.Time(selectedChannel, k).View());
}

void DisplayModel::SetSampleIndex(int k, const ChannelStore& store, int selectedChannel) {
  index_ = k;
  Refresh(store, selectedChannel);
}

}  // namespace vorna3
