/*
 * Builds a fixed-size, non-modal information dialog on a white background, made of plain-text
 * labels placed at twip positions: title, credits, a bold label, a framed version line, two labels
 * styled as links, and a word-wrapped grey disclaimer. SatellitePicture paints the picture on the
 * right side itself, using positions that are fractions of its own size so the drawing scales with
 * the widget. The dialog's size is fixed from the layout and is centred on the primary screen when
 * one exists.
 */
#include "ui/info_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/channel_panels.h"
#include "ui/object_names.h"
#include "ui/twips.h"

namespace vorna3::ui {

namespace {

const QColor kLinkBlue{0, 0, 255};
const QColor kDisclaimerGrey{128, 128, 128};

// Geometry is in the parent's coordinates, and PlainText makes the text show literally, never as
// rich text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                 const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(geometry);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

}  // namespace

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(names::info::kInfo));
  setWindowTitle(QStringLiteral("Info"));
  // The fixed-size hint with only a title and close button leaves the dialog without minimise or
  // maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  // Filling the background with the palette's white Window colour replaces the style's default
  // dialog colour.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  const QFont font = DefaultFont();
  setFont(font);

  QFont title = font;
  title.setPointSizeF(13.5);
  AddLabel(this, names::info::kLabel1, QStringLiteral("VORNA-3 Telemetry Decoder"),
           TwipRect(120, 120, 5895, 375), title);
  AddLabel(this, names::info::kLabel3,
           QStringLiteral("Written by the VORNA-3 ground software team"),
           TwipRect(120, 600, 3615, 255), font);
  AddLabel(this, names::info::kLabel10,
           QStringLiteral("(C) 2018 VORNA-3 project. All rights reserved."),
           TwipRect(120, 840, 3615, 255), font);
  QFont bold = font;
  bold.setBold(true);
  SetTextColour(AddLabel(this, names::info::kLabel8, QStringLiteral("TERVO"),
                         TwipRect(120, 1080, 735, 255), bold),
                Qt::black);

  auto* frame = new QGroupBox(this);
  frame->setObjectName(QLatin1String(names::info::kFrame1));
  frame->setGeometry(TwipRect(120, 1440, 3375, 615));
  // Positions inside the frame are relative to it: the version line starts 120 twips in and 240
  // down from the frame's corner.
  QLabel* version = AddLabel(frame, names::info::kLabel2,
                             QStringLiteral("Version %1    (%2)")
                                 .arg(QLatin1String(kProgramVersion), QLatin1String(kBuildDate)),
                             TwipRect(120, 240, 3135, 255), font);
  version->setAlignment(Qt::AlignCenter);

  AddLabel(this, names::info::kLabel6, QStringLiteral("Homepage:"), TwipRect(120, 2280, 855, 255),
           font);
  AddLabel(this, names::info::kLabel7, QStringLiteral("e-mail:"), TwipRect(120, 2520, 615, 255),
           font);
  // Styled as links; clicking them does nothing. A little wider than the
  // layout's 1815 twips so that the addresses are not cut.
  QFont link = font;
  link.setUnderline(true);
  SetTextColour(AddLabel(this, names::info::kLabel4, QStringLiteral("https://vorna3.invalid/"),
                         TwipRect(1080, 2280, 2880, 255), link),
                kLinkBlue);
  SetTextColour(AddLabel(this, names::info::kLabel5, QStringLiteral("telemetry@vorna3.invalid"),
                         TwipRect(1080, 2520, 2880, 255), link),
                kLinkBlue);

  auto* picture = new SatellitePicture(this);
  picture->setObjectName(QLatin1String(names::info::kImage1));
  picture->setGeometry(TwipRect(4080, 0, 4605, 3090));

  // A fresh QFont rather than DefaultFont, so only the family list and size set here differ from
  // the application default.
  QFont small;
  small.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  small.setPointSizeF(8.25);
  QLabel* disclaimer = AddLabel(
      this, names::info::kLabel11,
      QStringLiteral("THIS SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS "
                     "OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY "
                     "AND FITNESS FOR A PARTICULAR PURPOSE. IN NO EVENT SHALL THE AUTHOR BE "
                     "LIABLE FOR ANY DAMAGES, DIRECT OR INDIRECT, ARISING FROM THE USE OF THIS "
                     "SOFTWARE."),
      TwipRect(120, 3240, 8295, 1215), small);
  // Word wrap breaks the long text into lines inside the 8295 by 1215 twip box; the top-left
  // alignment keeps any spare space below it.
  disclaimer->setWordWrap(true);
  disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColour(disclaimer, kDisclaimerGrey);

  // The layout's outer size, taken as the client area.
  setFixedSize(Px(8685), Px(4620));
  // Without a primary screen the window system chooses the position; otherwise the dialog's centre
  // is moved onto the centre of the available area.
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SatellitePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Every coordinate below is a fraction of w or h or a multiple of s, so the picture scales with
  // the widget.
  const double w = width(), h = height();
  p.fillRect(rect(), QColor(10, 18, 48));

  // Stars.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 230, 255));
  constexpr QPointF kStars[] = {{0.08, 0.12}, {0.22, 0.30}, {0.35, 0.08}, {0.62, 0.15},
                                {0.88, 0.10}, {0.93, 0.38}, {0.12, 0.55}, {0.75, 0.45},
                                {0.48, 0.40}, {0.05, 0.80}};
  // The pen is off, so each star is a filled dot of radius 1.2 pixels.
  for (const QPointF& s : kStars) p.drawEllipse(QPointF(s.x() * w, s.y() * h), 1.2, 1.2);

  // The Earth's limb.
  QRadialGradient earth(QPointF(w * 0.5, h * 2.1), h * 1.5);
  earth.setColorAt(0.0, QColor(40, 110, 200));
  earth.setColorAt(0.85, QColor(30, 90, 170));
  earth.setColorAt(1.0, QColor(120, 180, 255));
  p.setBrush(earth);
  p.drawEllipse(QPointF(w * 0.5, h * 2.1), h * 1.5, h * 1.5);

  // The satellite: a small cube with two solar wings and an antenna.
  p.translate(w * 0.55, h * 0.42);
  p.rotate(-12);
  const double s = h * 0.16;
  p.setPen(QPen(QColor(200, 200, 210), 1));
  QLinearGradient panel(0, -s, 0, s);
  panel.setColorAt(0, QColor(40, 60, 140));
  panel.setColorAt(1, QColor(20, 30, 90));
  p.setBrush(panel);
  for (int side : {-1, 1}) {
    // Each wing is 3s wide and 1.2s tall, starting 1.2s from the centre on its side; the three
    // lines split it into four cells.
    const QRectF wing(side < 0 ? -s * 4.2 : s * 1.2, -s * 0.6, s * 3.0, s * 1.2);
    p.drawRect(wing);
    for (int i = 1; i < 4; ++i)
      p.drawLine(QPointF(wing.left() + wing.width() * i / 4, wing.top()),
                 QPointF(wing.left() + wing.width() * i / 4, wing.bottom()));
    // A short strut joins the body's edge at 0.9s to the wing's inner edge at 1.2s.
    p.drawLine(QPointF(side * s * 0.9, 0), QPointF(side * s * 1.2, 0));
  }
  p.setBrush(QColor(190, 190, 200));
  // The body is a 1.8s square around the centre, with a 1s square drawn on top.
  p.drawRect(QRectF(-s * 0.9, -s * 0.9, s * 1.8, s * 1.8));
  p.setBrush(QColor(220, 170, 60));
  p.drawRect(QRectF(-s * 0.5, -s * 0.5, s, s));
  p.setPen(QPen(QColor(220, 220, 220), 1.5));
  // The antenna runs from the body's top edge up and to the right, and a small white dot marks its
  // tip.
  p.drawLine(QPointF(0, -s * 0.9), QPointF(s * 0.6, -s * 2.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(s * 0.6, -s * 2.2), 2, 2);
}

}  // namespace vorna3::ui
