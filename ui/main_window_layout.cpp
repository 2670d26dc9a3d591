// The window's controls at their places: the menus, the tab control with the
// channel panels, hex dump and frame log, the chart frame, the bottom bar and
// the controls kept out of sight, each with its object name; and how they
// grow with the window.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtCharts/QChart>
#include <cmath>

#include "session/texts.h"
#include "ui/history_chart.h"
#include "ui/line_list_model.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/recent_files.h"
#include "ui/status_line.h"
#include "ui/twips.h"
#include "ui/window_geometry.h"

namespace vorna3::ui {

namespace {

const QColor kWindowGrey{240, 240, 240};
const QColor kStatusGrey{128, 128, 128};
// The tab pages start below the tab strip: layout positions inside the tab
// control are moved up and left by this much.
constexpr int kPageDx = Px(120) - 6;
constexpr int kPageDy = Px(360) - 4;
// Controls kept right of the visible area.
constexpr int kHiddenX = 11760;
// The client area at the layout's size: every control fits, with the left
// margin repeated on the right and below the bottom bar.
constexpr QSize kLayoutSize{Px(10455 + 120), Px(8640 + 375 + 120)};

template <class Field = QLineEdit>
Field* StatusField(QWidget* parent, const char* name, const QRect& geometry) {
  auto* field = new Field(parent);
  field->setObjectName(QLatin1String(name));
  field->setGeometry(geometry);
  field->setReadOnly(true);
  field->setFrame(false);
  field->setFocusPolicy(Qt::ClickFocus);
  return field;
}

// The width a frameless line edit needs to show `text` whole: the text, a
// pixel for the cursor and the 2-pixel margin it keeps on either side. A
// narrower one scrolls the text to keep its end in view and cuts off the
// start.
int FieldWidthFor(const QLineEdit* field, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text))) + 1 +
         2 * 2;
}

// Upper bound of a frame log line's length without making every line: the
// length depends only on the payload, the digits of the frame number and
// the length of the time text (at most 19), so one line per payload and
// number of digits is made and measured.
LineListModel::WidthFn FrameLogWidth(const Decoder& d) {
  auto lengths = std::make_shared<QHash<int, int>>();
  return [&d, lengths](qint64 line) {
    const FrameView f = d.Frame(static_cast<size_t>(line));
    int digits = 1;
    for (uint32_t n = f.number; n >= 10; n /= 10) ++digits;
    const int key = f.payload << 8 | digits;
    auto it = lengths->constFind(key);
    if (it == lengths->cend()) {
      const int time = static_cast<int>(d.Time(f.time).length);
      it =
          lengths->insert(key, static_cast<int>(FrameLogLine(d, static_cast<size_t>(line)).size()) -
                                   time + static_cast<int>(TimeTable::kMaxLength));
    }
    return *it;
  };
}

}  // namespace

void MainWindow::BuildLayout() {
  setObjectName(QLatin1String(names::kForm1));
  ShowTitle({});
  setFont(DefaultFont());
  QPalette grey = palette();
  grey.setColor(QPalette::Window, kWindowGrey);
  setPalette(grey);

  auto* client = new QWidget(this);
  client->resize(kLayoutSize);
  setCentralWidget(client);

  BuildMenus();
  BuildTabs(client);
  BuildChartFrame(client);
  BuildBottomBar(client);
  BuildHiddenControls(client);
  MakeResizable(client);
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QLatin1String(names::kMnuFile));
  QAction* open =
      file->addAction(QStringLiteral("&Open Kissfile"), this, &MainWindow::OnOpenKissfile);
  open->setObjectName(QLatin1String(names::kMenuFileOpen));
  open->setShortcut(Qt::CTRL | Qt::Key_O);
  QAction* openLog =
      file->addAction(QStringLiteral("Open &Serverlog"), this, &MainWindow::OnOpenServerlog);
  openLog->setObjectName(QLatin1String(names::kMnuOpenServerlog));
  openLog->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
  QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
  recent->setObjectName(QLatin1String(names::kMnuOpenRecent));
  recent_ = new RecentMenu(recent, [this](const LoadRequest& load) { OpenRecent(load); });
  file->addSeparator();
  file->addAction(QStringLiteral("Connect to &KISS Server…"), this, &MainWindow::OnConnectServer)
      ->setObjectName(QLatin1String(names::kMnuConnectServer));
  file->addAction(QStringLiteral("Connect to Serial &TNC…"), this, &MainWindow::OnConnectSerial)
      ->setObjectName(QLatin1String(names::kMnuConnectSerial));
  disconnect_ = file->addAction(QStringLiteral("&Disconnect"), this, &MainWindow::OnDisconnect);
  disconnect_->setObjectName(QLatin1String(names::kMnuDisconnect));
  disconnect_->setEnabled(false);
  file->addSeparator();
  file->addAction(QStringLiteral("Se&ttings…"), this, &MainWindow::OnSettings)
      ->setObjectName(QLatin1String(names::kMnuStationSettings));
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"), qApp, &QApplication::quit);
  exit->setObjectName(QLatin1String(names::kMenuFileExit));
  exit->setShortcut(Qt::CTRL | Qt::Key_Q);

  QMenu* tlm = menuBar()->addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(QLatin1String(names::kMnuSettings));
  QAction* csv = tlm->addAction(QStringLiteral("Write &CSV File"), this, &MainWindow::OnWriteCsv);
  csv->setObjectName(QLatin1String(names::kWriteCSVFile));
  csv->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
  QAction* report =
      tlm->addAction(QStringLiteral("Write T&LM File"), this, &MainWindow::OnWriteTlm);
  report->setObjectName(QLatin1String(names::kWriteTLMFile));
  report->setShortcut(Qt::CTRL | Qt::Key_T);

  BuildArchiveMenu();

  QAction* info = menuBar()->addAction(QStringLiteral("&Info"), this, &MainWindow::OnInfo);
  info->setObjectName(QLatin1String(names::kMnuInfo));
}

void MainWindow::BuildTabs(QWidget* client) {
  tabs_ = new QTabWidget(client);
  tabs_->setObjectName(QLatin1String(names::kSSTab1));
  tabs_->setGeometry(TwipRect(120, 0, 10335, 4335));
  auto* telemetry = new QWidget;
  auto* hex = new QWidget;
  auto* stats = new QWidget;
  tabs_->addTab(telemetry, QStringLiteral("Telemetry #1"));
  tabs_->addTab(hex, QStringLiteral("Hexdump"));
  tabs_->addTab(stats, QStringLiteral("Statistics"));

  options_ = new QButtonGroup(this);
  options_->setExclusive(true);
  telemetry_.Build(telemetry, options_, font(), kPageDx, kPageDy);

  // The frame log and the hex dump show the decoder's lines from the first it
  // keeps (during a long live run it lets go of the oldest) to the last.
  const Decoder& d = session_.decoder;
  hexDump_ = new LineListModel(
      [&d] { return static_cast<qint64>(d.HexLineCount()); },
      [&d](qint64 line) { return QString::fromLatin1(HexLine(d, static_cast<size_t>(line))); },
      [&d](qint64 line) {
        return static_cast<int>(HexLineMaxLength(d, static_cast<size_t>(line)));
      },
      this);
  hexDump_->SetFirstLine([&d] { return static_cast<qint64>(d.FirstHexLine()); });
  hexDumpView_ = new LineListView(hex);
  hexDumpView_->setObjectName(QLatin1String(names::kText3));
  hexDumpView_->setGeometry(TwipRect(120, 360, 10095, 3855).translated(-kPageDx, -kPageDy));
  hexDumpView_->SetLineModel(hexDump_, MonospaceFont("Consolas"));

  frameLog_ = new LineListModel(
      [&d] { return static_cast<qint64>(d.FrameTotal()); },
      [&d](qint64 line) { return QString::fromLatin1(FrameLogLine(d, static_cast<size_t>(line))); },
      FrameLogWidth(d), this);
  frameLog_->SetFirstLine([&d] { return static_cast<qint64>(d.FirstFrame()); });
  frameLogView_ = new LineListView(stats);
  frameLogView_->setObjectName(QLatin1String(names::kList2));
  frameLogView_->setGeometry(TwipRect(120, 480, 10095, 3630).translated(-kPageDx, -kPageDy));
  frameLogView_->SetLineModel(frameLog_, MonospaceFont("Courier New"));
}

void MainWindow::BuildChartFrame(QWidget* client) {
  chartFrame_ = new QGroupBox(client);
  chartFrame_->setObjectName(QLatin1String(names::kFrame1));
  chartFrame_->setGeometry(TwipRect(120, 4440, 10335, 4095));
  QFont caption = font();
  caption.setPointSizeF(9.75);
  caption.setBold(true);
  chartFrame_->setFont(caption);

  chartView_ = new HistoryChart(session_.display.Locale(), chartFrame_);
  chart_ = chartView_->chart();
  chart_->legend()->hide();
  // Room on the right for the "B" check box below the plot.
  chart_->setMargins(QMargins(2, 2, 30, 2));
  chart_->setBackgroundRoundness(0);
  chart_->setLocalizeNumbers(true);  // value labels with the user's decimal separator
  chart_->setLocale(session_.display.Locale());
  chartView_->setObjectName(QLatin1String(names::kMSChart1));
  chartView_->setToolTip(QStringLiteral("graphical value"));
  chartView_->setGeometry(TwipRect(120, 240, 10095, 3735));
  PlainChild(chartView_, font());
  chart_->setFont(font());

  barCheck_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
  barCheck_->setObjectName(QLatin1String(names::kCheck1));
  // A little wider than the layout's 375 twips so that the caption is not cut.
  barCheck_->setGeometry(TwipRect(9720, 3720, 495, 255));
  barCheck_->setChecked(true);
  PlainChild(barCheck_, font());
  barCheck_->raise();
}

void MainWindow::BuildBottomBar(QWidget* client) {
  snapshotButton_ = new QPushButton(QStringLiteral("S"), client);
  snapshotButton_->setObjectName(QLatin1String(names::kCommand1));
  snapshotButton_->setGeometry(TwipRect(120, 8640, 495, 315));

  status_ = StatusField<StatusLine>(client, names::kText4, TwipRect(720, 8640, 7095, 285));
  QPalette statusColours = status_->palette();
  statusColours.setColor(QPalette::Base, kWindowGrey);
  statusColours.setColor(QPalette::Text, kStatusGrey);
  status_->setPalette(statusColours);

  counter_ = StatusField(client, names::kText2, TwipRect(8040, 8640, 975, 285));
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette counterColours = counter_->palette();
  counterColours.setColor(QPalette::Base, kWindowGrey);
  counterColours.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
  counter_->setPalette(counterColours);
  // The layout's width is a few pixels short of the widest counter: it grows
  // to the left, into the gap after the status line.
  const int widest = FieldWidthFor(counter_, QStringLiteral("#%1 / %1").arg(kMaxSamples));
  if (counter_->width() < widest)
    counter_->setGeometry(counter_->geometry().adjusted(counter_->width() - widest, 0, 0, 0));

  scroll_ = new QScrollBar(Qt::Horizontal, client);
  scroll_->setObjectName(QLatin1String(names::kHScroll1));
  scroll_->setGeometry(TwipRect(9120, 8640, 1335, 375));
  scroll_->setRange(1, 1);
  scroll_->setValue(1);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(1);
}

void MainWindow::BuildHiddenControls(QWidget* client) {
  const Decoder& d = session_.decoder;
  typeList_ =
      new LineListModel([&d] { return static_cast<qint64>(d.TypeListSize()); },
                        [&d](qint64 entry) {
                          return QString::fromLatin1(FrameTypeLine(d, static_cast<size_t>(entry)));
                        },
                        {}, this);
  typeList_->SetFirstLine([&d] { return static_cast<qint64>(d.FirstTypeEntry()); });
  auto* list1 = new LineListView(client);
  list1->setObjectName(QLatin1String(names::kList1));
  list1->setGeometry(TwipRect(kHiddenX, 360, 1215, 1035));
  list1->SetLineModel(typeList_, font());
  list1->setFocusPolicy(Qt::NoFocus);

  const std::vector<std::string>& files = session_.fileList;
  fileList_ = new LineListModel([&files] { return static_cast<int>(files.size()); },
                                [&files](int row) { return PathText(files[row]); }, {}, this);
  auto* list3 = new LineListView(client);
  list3->setObjectName(QLatin1String(names::kList3));
  list3->setGeometry(TwipRect(kHiddenX, 1440, 1215, 1035));
  list3->SetLineModel(fileList_, font());
  list3->setFocusPolicy(Qt::NoFocus);

  // The census button: reachable only with the keyboard.
  census_ = new QPushButton(QStringLiteral("Command2"), client);
  census_->setObjectName(QLatin1String(names::kCommand2));
  census_->setGeometry(TwipRect(kHiddenX, 2520, 1215, 375));
}

void MainWindow::MakeResizable(QWidget* client) {
  using Share = GrowingLayout::Share;
  growing_ = new GrowingLayout(client, kLayoutSize);
  // The tab control and the chart frame share the extra height; the hex
  // dump and the frame log fill their pages; the channel panels stay.
  growing_->Track(tabs_, {.width = Share::All, .height = Share::Tabs});
  for (QWidget* list : {hexDumpView_, frameLogView_})
    growing_->Track(list, {.width = Share::All, .height = Share::Tabs});
  growing_->Track(chartFrame_, {.y = Share::Tabs, .width = Share::All, .height = Share::Chart});
  growing_->Track(chartView_, {.width = Share::All, .height = Share::Chart});
  growing_->Track(barCheck_, {.x = Share::All, .y = Share::Chart});
  // The bottom bar stays at the bottom: "S" on the left, the counter and the
  // scroll bar on the right, the status line between them.
  growing_->Track(snapshotButton_, {.y = Share::All});
  growing_->Track(status_, {.y = Share::All, .width = Share::All});
  for (QWidget* right : {static_cast<QWidget*>(counter_), static_cast<QWidget*>(scroll_)})
    growing_->Track(right, {.x = Share::All, .y = Share::All});
  // The hidden controls stay beyond the right edge.
  for (const char* name : {names::kList1, names::kList3, names::kCommand2})
    growing_->Track(client->findChild<QWidget*>(QLatin1String(name)), {.x = Share::All});
}

}  // namespace vorna3::ui
