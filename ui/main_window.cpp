#include "ui/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtCharts/QChart>

#include "output/csv_writer.h"
#include "output/snapshot.h"
#include "output/tlm_writer.h"
#include "session/texts.h"
#include "ui/history_chart.h"
#include "ui/info_dialog.h"
#include "ui/line_list_model.h"
#include "ui/load_feedback.h"
#include "ui/png_conversion.h"
#include "ui/recent_files.h"
#include "ui/sample_keys.h"
#include "ui/twips.h"
#include "ui/window_geometry.h"

namespace vorna3::ui {

namespace {

const QString kCaption = QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) ");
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

QLineEdit* StatusField(QWidget* parent, const char* name, const QRect& geometry) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setGeometry(geometry);
  field->setReadOnly(true);
  field->setFrame(false);
  field->setFocusPolicy(Qt::ClickFocus);
  return field;
}

// Upper bound of a frame log line's length without making every line: the
// length depends only on the payload, the digits of the frame number and
// the length of the time text (at most 19), so one line per payload and
// number of digits is made and measured.
LineListModel::WidthFn FrameLogWidth(const Decoder& d) {
  auto lengths = std::make_shared<QHash<int, int>>();
  return [&d, lengths](int row) {
    const FrameView f = d.Frame(row);
    int digits = 1;
    for (uint32_t n = f.number; n >= 10; n /= 10) ++digits;
    const int key = f.payload << 8 | digits;
    auto it = lengths->constFind(key);
    if (it == lengths->cend()) {
      const int time = static_cast<int>(d.Time(f.time).length);
      it = lengths->insert(key, static_cast<int>(FrameLogLine(d, row).size()) - time +
                                    static_cast<int>(TimeTable::kMaxLength));
    }
    return *it;
  };
}

}  // namespace

// Status line, pending events, busy pointer and redraw around every file.
class MainWindow::LoadFeedback : public LoadObserver {
 public:
  explicit LoadFeedback(MainWindow& w) : w_(w) {}
  void BeforeFile(const std::string& path) override {
    w_.SetStatus(PathText(path));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    busy_.Show();
  }
  void AfterFile(const std::string&) override {
    busy_.Hide();
    w_.SyncLists();
    w_.ShowSelection(w_.session_.SelectedChannel());
  }

 private:
  MainWindow& w_;
  BusyPointer busy_;
};

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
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

  kissChooser_ =
      DialogChooser(QStringLiteral("Open Kissfile"),
                    QStringLiteral("Log Files (*.kss);;Text Files (*.txt);;All Files (*)"));
  serverLogChooser_ =
      DialogChooser(QStringLiteral("Open Serverlog"),
                    QStringLiteral("Log Files (*.log);;Text Files (*.txt);;All Files (*)"));

  MakeResizable(client);
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
  RefreshValues();

  auto* keys = new SampleKeys(scroll_, this);
  keys->Watch(tabs_->widget(0));  // the value panel
  keys->Watch(chartFrame_->findChild<QWidget*>(QStringLiteral("MSChart1")));

  // Files dropped anywhere reach the window: no control takes drops of its
  // own (a read-only field would refuse them).
  for (QWidget* w : findChildren<QWidget*>()) w->setAcceptDrops(false);
  setAcceptDrops(true);

  showMessage = [this](const QString& title, const QString& text) {
    QMessageBox::information(this, title, text);
  };
  ApplySettings(QCoreApplication::applicationDirPath().toStdString());
}

MainWindow::~MainWindow() = default;  // a live source ends its pass and closes its capture

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  QAction* open =
      file->addAction(QStringLiteral("&Open Kissfile"), this, &MainWindow::OnOpenKissfile);
  open->setObjectName(QStringLiteral("MenuFileOpen"));
  open->setShortcut(Qt::CTRL | Qt::Key_O);
  QAction* openLog =
      file->addAction(QStringLiteral("Open &Serverlog"), this, &MainWindow::OnOpenServerlog);
  openLog->setObjectName(QStringLiteral("MnuOpenServerlog"));
  openLog->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
  QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
  recent->setObjectName(QStringLiteral("MnuOpenRecent"));
  recent_ = new RecentMenu(recent, [this](const LoadRequest& load) { OpenRecent(load); });
  file->addSeparator();
  file->addAction(QStringLiteral("Connect to &KISS Server…"), this, &MainWindow::OnConnectServer)
      ->setObjectName(QStringLiteral("MnuConnectServer"));
  file->addAction(QStringLiteral("Connect to Serial &TNC…"), this, &MainWindow::OnConnectSerial)
      ->setObjectName(QStringLiteral("MnuConnectSerial"));
  disconnect_ = file->addAction(QStringLiteral("&Disconnect"), this, &MainWindow::OnDisconnect);
  disconnect_->setObjectName(QStringLiteral("MnuDisconnect"));
  disconnect_->setEnabled(false);
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"), qApp, &QApplication::quit);
  exit->setObjectName(QStringLiteral("MenuFileExit"));
  exit->setShortcut(Qt::CTRL | Qt::Key_Q);

  QMenu* tlm = menuBar()->addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  QAction* csv = tlm->addAction(QStringLiteral("Write &CSV File"), this, &MainWindow::OnWriteCsv);
  csv->setObjectName(QStringLiteral("WriteCSVFile"));
  csv->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
  QAction* report =
      tlm->addAction(QStringLiteral("Write T&LM File"), this, &MainWindow::OnWriteTlm);
  report->setObjectName(QStringLiteral("WriteTLMFile"));
  report->setShortcut(Qt::CTRL | Qt::Key_T);

  QAction* info = menuBar()->addAction(QStringLiteral("&Info"), this, &MainWindow::OnInfo);
  info->setObjectName(QStringLiteral("MnuInfo"));
}

void MainWindow::OpenRecent(const LoadRequest& load) {
  const QString missing = MissingFile(load);
  if (missing.isEmpty()) {
    LoadFiles(load);
    return;
  }
  recent_->Remove(load);
  SetStatus(
      QStringLiteral("not loaded: %1 no longer exists; removed from Open Recent").arg(missing));
}

void MainWindow::BuildTabs(QWidget* client) {
  tabs_ = new QTabWidget(client);
  tabs_->setObjectName(QStringLiteral("SSTab1"));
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
  connect(options_, &QButtonGroup::idClicked, this, &MainWindow::OnChannelSelected);

  const Decoder& d = session_.decoder;
  hexDump_ =
      new LineListModel([&d] { return static_cast<int>(d.HexLineCount()); },
                        [&d](int row) { return QString::fromLatin1(HexLine(d, row)); },
                        [&d](int row) { return static_cast<int>(HexLineMaxLength(d, row)); }, this);
  auto* text3 = new LineListView(hex);
  text3->setObjectName(QStringLiteral("Text3"));
  text3->setGeometry(TwipRect(120, 360, 10095, 3855).translated(-kPageDx, -kPageDy));
  text3->SetLineModel(hexDump_, MonospaceFont("Consolas"));

  frameLog_ = new LineListModel([&d] { return static_cast<int>(d.FrameTotal()); },
                                [&d](int row) { return QString::fromLatin1(FrameLogLine(d, row)); },
                                FrameLogWidth(d), this);
  auto* list2 = new LineListView(stats);
  list2->setObjectName(QStringLiteral("List2"));
  list2->setGeometry(TwipRect(120, 480, 10095, 3630).translated(-kPageDx, -kPageDy));
  list2->SetLineModel(frameLog_, MonospaceFont("Courier New"));
}

void MainWindow::BuildChartFrame(QWidget* client) {
  chartFrame_ = new QGroupBox(client);
  chartFrame_->setObjectName(QStringLiteral("Frame1"));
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
  chartView_->setObjectName(QStringLiteral("MSChart1"));
  chartView_->setToolTip(QStringLiteral("graphical value"));
  chartView_->setGeometry(TwipRect(120, 240, 10095, 3735));
  PlainChild(chartView_, font());
  chart_->setFont(font());

  barCheck_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
  barCheck_->setObjectName(QStringLiteral("Check1"));
  // A little wider than the layout's 375 twips so that the caption is not cut.
  barCheck_->setGeometry(TwipRect(9720, 3720, 495, 255));
  barCheck_->setChecked(true);
  PlainChild(barCheck_, font());
  barCheck_->raise();
  connect(barCheck_, &QCheckBox::clicked, this, &MainWindow::OnChartStyleToggled);
  connect(chartView_, &HistoryChart::StatusMessage, this, &MainWindow::SetStatus);
}

void MainWindow::BuildBottomBar(QWidget* client) {
  snapshotButton_ = new QPushButton(QStringLiteral("S"), client);
  snapshotButton_->setObjectName(QStringLiteral("Command1"));
  snapshotButton_->setGeometry(TwipRect(120, 8640, 495, 315));
  connect(snapshotButton_, &QPushButton::clicked, this, &MainWindow::OnSnapshot);

  status_ = StatusField(client, "Text4", TwipRect(720, 8640, 7095, 285));
  QPalette statusColours = status_->palette();
  statusColours.setColor(QPalette::Base, kWindowGrey);
  statusColours.setColor(QPalette::Text, kStatusGrey);
  status_->setPalette(statusColours);

  counter_ = StatusField(client, "Text2", TwipRect(8040, 8640, 975, 285));
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette counterColours = counter_->palette();
  counterColours.setColor(QPalette::Base, kWindowGrey);
  counterColours.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
  counter_->setPalette(counterColours);

  scroll_ = new QScrollBar(Qt::Horizontal, client);
  scroll_->setObjectName(QStringLiteral("HScroll1"));
  scroll_->setGeometry(TwipRect(9120, 8640, 1335, 375));
  scroll_->setRange(1, 1);
  scroll_->setValue(1);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(1);
  connect(scroll_, &QScrollBar::valueChanged, this, &MainWindow::OnSampleMoved);
  // A click on the chart moves the scroll bar, which shows that sample.
  connect(chartView_, &HistoryChart::SampleClicked, scroll_, &QScrollBar::setValue);
}

void MainWindow::BuildHiddenControls(QWidget* client) {
  const Decoder& d = session_.decoder;
  typeList_ = new LineListModel(
      [&d] { return static_cast<int>(d.TypeListSize()); },
      [&d](int row) { return QString::fromLatin1(FrameTypeLine(d, row)); }, {}, this);
  auto* list1 = new LineListView(client);
  list1->setObjectName(QStringLiteral("List1"));
  list1->setGeometry(TwipRect(kHiddenX, 360, 1215, 1035));
  list1->SetLineModel(typeList_, font());
  list1->setFocusPolicy(Qt::NoFocus);

  const std::vector<std::string>& files = session_.fileList;
  fileList_ = new LineListModel([&files] { return static_cast<int>(files.size()); },
                                [&files](int row) { return PathText(files[row]); }, {}, this);
  auto* list3 = new LineListView(client);
  list3->setObjectName(QStringLiteral("List3"));
  list3->setGeometry(TwipRect(kHiddenX, 1440, 1215, 1035));
  list3->SetLineModel(fileList_, font());
  list3->setFocusPolicy(Qt::NoFocus);

  // The census button: reachable only with the keyboard.
  auto* census = new QPushButton(QStringLiteral("Command2"), client);
  census->setObjectName(QStringLiteral("Command2"));
  census->setGeometry(TwipRect(kHiddenX, 2520, 1215, 375));
  connect(census, &QPushButton::clicked, this, &MainWindow::OnCensus);
}

void MainWindow::MakeResizable(QWidget* client) {
  using Share = GrowingLayout::Share;
  growing_ = new GrowingLayout(client, kLayoutSize);
  // The tab control and the chart frame share the extra height; the hex
  // dump and the frame log fill their pages; the channel panels stay.
  growing_->Track(tabs_, {.width = Share::All, .height = Share::Tabs});
  for (const char* name : {"Text3", "List2"})
    growing_->Track(tabs_->findChild<QWidget*>(QLatin1String(name)),
                    {.width = Share::All, .height = Share::Tabs});
  growing_->Track(chartFrame_, {.y = Share::Tabs, .width = Share::All, .height = Share::Chart});
  growing_->Track(chartFrame_->findChild<QWidget*>(QStringLiteral("MSChart1")),
                  {.width = Share::All, .height = Share::Chart});
  growing_->Track(barCheck_, {.x = Share::All, .y = Share::Chart});
  // The bottom bar stays at the bottom: "S" on the left, the counter and the
  // scroll bar on the right, the status line between them.
  growing_->Track(snapshotButton_, {.y = Share::All});
  growing_->Track(status_, {.y = Share::All, .width = Share::All});
  for (QWidget* right : {static_cast<QWidget*>(counter_), static_cast<QWidget*>(scroll_)})
    growing_->Track(right, {.x = Share::All, .y = Share::All});
  // The hidden controls stay beyond the right edge.
  for (const char* name : {"List1", "List3", "Command2"})
    growing_->Track(client->findChild<QWidget*>(QLatin1String(name)), {.x = Share::All});
}

void MainWindow::SetFileChoosers(FileChooser kiss, FileChooser serverLog) {
  kissChooser_ = std::move(kiss);
  serverLogChooser_ = std::move(serverLog);
}

void MainWindow::SetStatus(const QString& text) {
  status_->setText(text);
  status_->setCursorPosition(0);
}

FileChooser MainWindow::DialogChooser(const QString& title, const QString& filter) {
  return [this, title, filter]() -> std::optional<std::vector<std::string>> {
    const QStringList chosen = QFileDialog::getOpenFileNames(this, title, lastDir_, filter);
    if (chosen.isEmpty()) return std::nullopt;
    lastDir_ = QFileInfo(chosen.first()).absolutePath();
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(PathBytes(path));
    return paths;
  };
}

void MainWindow::RunLoad(LoadKind kind, const FileChooser& chooser) {
  OnDisconnect();  // a file load ends a live reception
  LoadFeedback feedback(*this);
  // "Open Kissfile" has emptied the value fields before its dialog opens.
  const FileChooser choose = [this, &chooser] {
    RefreshValues();
    return chooser();
  };
  const LoadReport report = kind == LoadKind::Kissfile ? OpenKissfile(session_, choose, &feedback)
                                                       : OpenServerlog(session_, choose, &feedback);
  SyncLists();
  RefreshValues();
  const QString problems = LoadStatusText(report);
  if (!problems.isEmpty()) SetStatus(problems);
  ShowLoadedFiles(kind, report);

  // Only a load that read all its files is worth repeating.
  if (report.filesRead == 0 || report.filesRead != session_.fileList.size()) return;
  LoadRequest load{kind, {}};
  for (const std::string& path : session_.fileList) load.files << PathText(path);
  recent_->Add(load);
}

void MainWindow::ShowLoadedFiles(LoadKind kind, const LoadReport& report) {
  if (report.filesRead == 0) {
    // "Open Kissfile" has emptied the histories; "Open Serverlog" has left
    // them as they were.
    if (kind == LoadKind::Kissfile) ShowTitle({});
    return;
  }
  QStringList read;
  for (size_t i = 0; i < report.filesRead; ++i) read << PathText(session_.fileList[i]);
  ShowTitle(FilesLabel(read));
}

void MainWindow::ShowTitle(const QString& loaded) {
  // The caption ends with a space.
  setWindowTitle(loaded.isEmpty() ? kCaption : kCaption + QStringLiteral("\u2014 ") + loaded);
}

void MainWindow::LoadFiles(const LoadRequest& load) {
  std::vector<std::string> paths;
  for (const QString& file : load.files) paths.push_back(PathBytes(file));
  RunLoad(load.kind, [&paths] { return std::optional(paths); });
}

void MainWindow::QueueLoad(const LoadRequest& load) {
  QMetaObject::invokeMethod(
      this, [this, load] { LoadFiles(load); }, Qt::QueuedConnection);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData()->urls())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const DropDecision drop = DecideDrop(event->mimeData()->urls());
  if (!drop.refusal.isEmpty()) {
    SetStatus(drop.refusal);
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The program that dragged the files waits until the drop has ended.
  QueueLoad(drop.load);
}

void MainWindow::OnOpenKissfile() {
  RunLoad(LoadKind::Kissfile, kissChooser_);
}

void MainWindow::OnOpenServerlog() {
  RunLoad(LoadKind::Serverlog, serverLogChooser_);
}

void MainWindow::OnChannelSelected(int channel) {
  session_.SelectChannel(channel);
  ShowSelection(channel);
}

void MainWindow::ShowSelection(int channel) {
  const ChannelDef* def = FindChannel(channel);
  if (!def) return;
  chartFrame_->setTitle(Latin1(ChannelCaption(*def)));

  for (const ChannelDef& c : kChannelTable) {
    const ChannelWidgets& w = telemetry_.channels[c.number];
    if (c.number == channel) continue;
    TelemetryPage::SetFieldColour(w.value, kOtherField);
  }
  const ChannelWidgets& selected = telemetry_.channels[channel];
  TelemetryPage::SetFieldColour(selected.value, kSelectedField);
  selected.option->setChecked(true);  // the window-wide group unchecks the others
  anySelection_ = true;

  RefreshValues();
  DrawChannelChart(channel);
}

void MainWindow::RefreshValues() {
  const DisplayModel& display = session_.display;
  {
    const QSignalBlocker block(scroll_);
    scroll_->setRange(1, std::max(1, display.ScrollMax()));
    scroll_->setValue(display.SampleIndex());
    scroll_->setEnabled(display.ScrollMax() > 0);
  }
  if (anySelection_) counter_->setText(display.CounterText());
  for (const ChannelDef& c : kChannelTable)
    telemetry_.channels[c.number].value->setText(display.ValueText(c.number));
  telemetry_.rxTime->setText(display.RxText());
  telemetry_.message->setText(Latin1(session_.decoder.TextMessage()));
  chartView_->SetMarker(display.ScrollMax() > 0 ? display.SampleIndex() : 0);
}

void MainWindow::OnSampleMoved(int value) {
  session_.SetSampleIndex(value);
  RefreshValues();
}

void MainWindow::DrawChannelChart(int channel) {
  chartView_->Draw(session_.decoder.Store(), channel, barCheck_->isChecked());
}

void MainWindow::OnChartStyleToggled() {
  // The same history in the other style: a zoom stays.
  chartView_->Draw(session_.decoder.Store(), session_.SelectedChannel(), barCheck_->isChecked(),
                   true);
}

void MainWindow::OnSnapshot() {
  if (session_.InputPath().empty()) {
    SetStatus(Latin1(kNoInputFile));
    return;
  }
  // The picture shows neither "S" nor "B" nor the chart's hover text: hide
  // them and let the window repaint before grabbing.
  barCheck_->hide();
  snapshotButton_->hide();
  chartView_->ClearHover();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const QPixmap picture = centralWidget()->grab();
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");

  // The user's Pictures folder is made when it is first needed.
  if (!picturesDir_.empty()) QDir().mkpath(PathText(picturesDir_));
  const std::string path = PicturePath(imageDir_, session_.InputPath());
  const WriteResult saved = WritePictureFile(path, bmp);
  SetStatus(QString::fromStdString(saved.status));
  barCheck_->show();
  snapshotButton_->show();
  if (!saved.Written()) return;  // nothing to convert
  if (!ConverterInstalled()) {
    SetStatus(QString::fromStdString(ConvertPicture(path, session_.InputPath()).status));
    return;
  }
  if (StartConverter(path))
    SetStatus(QString::fromStdString(ConvertedStatus(path)));
  else
    showMessage(Latin1(kConverterNotFoundTitle), Latin1(kConverterNotFound));
}

void MainWindow::OnCensus() {
  Census(session_);
  typeList_->Sync();
}

void MainWindow::OnWriteCsv() {
  const Session& s = session_;
  SetStatus(QString::fromStdString(
      WriteCSVFile(s.InputPath(), s.decoder, s.decoder.CurrentLoad(), s.display.Locale()).status));
}

void MainWindow::OnWriteTlm() {
  const Session& s = session_;
  SetStatus(QString::fromStdString(
      WriteTLMFile(s.InputPath(), s.display, s.decoder.TextMessage()).status));
}

void MainWindow::ApplySettings(const std::string& programDir) {
  settings_ = FindSettings(SettingsDirs(programDir));
  const std::string pictures = DefaultPictureDir(programDir);
  imageDir_ = ImageDirOf(settings_, pictures);
  picturesDir_ = settings_.imageDir ? std::string() : pictures;
  snapshotButton_->setVisible(ShowsScreenshotButton(settings_));
}

void MainWindow::OnInfo() {
  if (!info_) info_ = new InfoDialog(this);
  info_->show();
  info_->raise();
}

void MainWindow::SyncFrameLists() {
  frameLog_->Sync();
  hexDump_->Sync();
  typeList_->Sync();
}

void MainWindow::SyncLists() {
  SyncFrameLists();
  fileList_->Reload();
}

}  // namespace vorna3::ui
