/*
 * Builds the controls of the telemetry tab page from fixed tables: three group frames with grey
 * bold captions, then one option button, one read-only value field and one unit label for each
 * entry of kPlacements, placed on the frame of that channel's panel, and then the reception-time
 * and message labels. The widgets are stored in TelemetryPage by channel number and by frame
 * index. Each option joins the caller's button group with its channel number as id.
 * ShowChannelNames fills captions and units through the stored pointers, so it needs Build to have
 * run first.
 */
#include "ui/channel_panels.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <iterator>

#include "session/texts.h"
#include "ui/twips.h"

namespace vorna3::ui {

namespace {

// Where a channel's controls go on its panel (twips). The panel itself is
// the channel table's.
struct Placement {
  // Top of the row in twips, measured inside the group frame; the frame's own position is not
  // added because the controls are the frame's children.
  int rowY;
  int column;  // 0 A, 1 B, 2 C
  // Channel number: the index into TelemetryPage::channels, the option's id in the button group
  // and the suffix of the object names.
  int channel;
  // Width of the value field in twips; only two entries of kPlacements override it.
  int valueWidth = 735;
};
// "Unix Time" gets 180 twips more than "Uptime": a date with seconds in the
// short formats of common locales fits without being cut.

constexpr int kOptionX[] = {120, 3480, 6840};
// X of the value field and the unit label for each column, indexed like kOptionX; each column is
// 3360 twips right of the one before, so channel 197 in column 1 gets its option at 3480, its
// value at 5400 and its unit at 6240.
constexpr int kValueX[] = {2040, 5400, 8760};
constexpr int kUnitX[] = {2880, 6240, 9600};

// Rows and columns repeat across entries because each entry lands on the frame of its own
// channel's panel, which Build looks up.
constexpr Placement kPlacements[] = {
    {240, 0, 196}, {240, 1, 197},       {240, 2, 198},        {480, 0, 254}, {480, 1, 255},
    {480, 2, 256}, {720, 0, 257},       {720, 1, 258},        {720, 2, 259}, {240, 0, 886},
    {240, 1, 893}, {240, 2, 890},       {480, 0, 889},        {480, 1, 894}, {480, 2, 891},
    {720, 0, 888}, {840, 1, 887, 1695}, {1080, 1, 892, 1875}, {240, 0, 959}, {240, 1, 960},
    {240, 2, 961}, {480, 2, 962},
};

// The panels' group frames, in the order of Panel.
struct PanelFrame {
  const char* name;
  int y, height;
};
// The frames' x and width are the same for all three and are set in Build; only the top and the
// height differ here.
constexpr PanelFrame kPanelFrames[] = {
    {"Frame2", 360, 1095}, {"Frame3", 1440, 1455}, {"Frame4", 2880, 975}};
// Build indexes this table with the index of `frames`, so the two sizes must match.
static_assert(std::size(kPanelFrames) == kPanels);

const QColor kCaptionGrey{128, 128, 128};

}  // namespace

// The families are tried in order and the first one installed is used; the size stays 8.25 points
// whichever family is found.
QFont DefaultFont() {
  QFont f;
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  f.setPointSizeF(8.25);
  f.setWeight(QFont::Normal);
  return f;
}

// `family` comes first, so it is used when installed; the TypeWriter hint and fixed pitch steer
// the fallback towards a monospace face when none of the listed families exists.
QFont MonospaceFont(const char* family) {
  QFont f;
  f.setFamilies({QString::fromLatin1(family), QStringLiteral("Liberation Mono"),
                 QStringLiteral("DejaVu Sans Mono")});
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPointSizeF(8.25);
  return f;
}

void PlainChild(QWidget* child, const QFont& font) {
  child->setFont(font);
  QPalette p = child->palette();
  // The colour comes from the application palette rather than the parent's, because the parent
  // frame's palette carries the grey caption colour.
  p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
  child->setPalette(p);
}

// QLineEdit paints its background with the Base role, so this changes the fill and leaves the text
// colour alone.
void TelemetryPage::SetFieldColour(QLineEdit* field, const QColor& colour) {
  QPalette p = field->palette();
  p.setColor(QPalette::Base, colour);
  field->setPalette(p);
}

void TelemetryPage::Build(QWidget* page, QButtonGroup* options, const QFont& font, int dx, int dy) {
  // Only controls placed directly on the page (the frames and the message line) are shifted;
  // controls inside a frame use a plain TwipRect because their geometry is relative to the frame.
  const auto at = [dx, dy](int x, int y, int w, int h) {
    return TwipRect(x, y, w, h).translated(-dx, -dy);
  };
  QFont caption = font;
  caption.setBold(true);

  for (size_t p = 0; p < frames.size(); ++p) {
    const PanelFrame& pf = kPanelFrames[p];
    auto* box = new QGroupBox(Latin1(PanelCaption(static_cast<Panel>(p))), page);
    box->setObjectName(QLatin1String(pf.name));
    box->setGeometry(at(120, pf.y, 10095, pf.height));
    box->setFont(caption);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, kCaptionGrey);
    box->setPalette(pal);
    frames[p] = box;
  }

  for (const Placement& pl : kPlacements) {
    // FindChannel's result is used without a check, so each placed channel must be in the channel
    // table; its panel chooses the frame.
    QWidget* box = frames[static_cast<size_t>(FindChannel(pl.channel)->panel)];
    ChannelWidgets& w = channels[pl.channel];
    const QString n = QString::number(pl.channel);

    w.option = new QRadioButton(box);
    w.option->setObjectName(QStringLiteral("Option1_") + n);
    w.option->setGeometry(TwipRect(kOptionX[pl.column], pl.rowY, 1815, 255));
    PlainChild(w.option, font);
    // The id is the channel number, so the group's checked id tells which channel is selected.
    options->addButton(w.option, pl.channel);

    w.value = new QLineEdit(box);
    w.value->setObjectName(QStringLiteral("Text1_") + n);
    w.value->setGeometry(TwipRect(kValueX[pl.column], pl.rowY, pl.valueWidth, 285));
    w.value->setReadOnly(true);
    // ClickFocus keeps the fields out of the Tab order while still letting a click focus one.
    w.value->setFocusPolicy(Qt::ClickFocus);
    w.value->setTextMargins(0, 0, 0, 0);
    PlainChild(w.value, font);
    SetFieldColour(w.value, kUnselectedField);

    w.unit = new QLabel(box);
    w.unit->setObjectName(QStringLiteral("Label2_") + n);
    w.unit->setGeometry(TwipRect(kUnitX[pl.column], pl.rowY, 375, 255));
    PlainChild(w.unit, font);
  }

  // Reception time of the shown sample, beside "Unix Time".
  QWidget* obc = frames[static_cast<size_t>(Panel::SafetyObc)];
  auto* rx = new QLabel(QStringLiteral("RX:"), obc);
  rx->setGeometry(TwipRect(7320, 1080, 375, 255));
  PlainChild(rx, font);
  rxTime = new QLabel(obc);
  rxTime->setObjectName(QStringLiteral("Label1"));
  // Right-aligned in a 2055-twip box that ends at 9855, inside the frame's 10095-twip width.
  rxTime->setGeometry(TwipRect(7800, 1080, 2055, 255));
  rxTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = font;
  bold.setBold(true);
  rxTime->setFont(bold);
  QPalette blue = rxTime->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  rxTime->setPalette(blue);

  auto* messageCaption = new QLabel(QStringLiteral("DURUR Message:"), page);
  messageCaption->setObjectName(QStringLiteral("Label5"));
  messageCaption->setGeometry(at(120, 3960, 1575, 255));
  messageCaption->setFont(font);
  message = new QLabel(page);
  message->setObjectName(QStringLiteral("Label4"));
  message->setGeometry(at(2040, 3960, 6855, 255));
  message->setFont(bold);
  // PlainText shows the message exactly as received, with no rich-text interpretation.
  message->setTextFormat(Qt::PlainText);
  QPalette purple = message->palette();
  purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
  message->setPalette(purple);

  // Runs last, once every option and unit label exists; it walks the whole channel table, so each
  // table channel needs a placement.
  ShowChannelNames();
}

void TelemetryPage::ShowChannelNames() {
  for (const ChannelDef& c : kChannelTable) {
    const ChannelWidgets& w = channels[c.number];
    w.option->setText(Latin1(c.name));
    w.unit->setText(Latin1(c.unit));
  }
}

}  // namespace vorna3::ui
