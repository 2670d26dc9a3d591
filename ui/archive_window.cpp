/*
 * Builds the archive window: the pass list above, the trend chart with its channel and range
 * controls below, and a status line at the bottom. Every read of the archive is posted to worker_
 * as a job that runs in the worker thread with that thread's Archive. The job hands its outcome
 * back through Deliver as a queued call in the window's thread, which first counts the reply
 * (Arrived) and then updates the widgets. Trend requests carry generations, and the shared
 * newestTrend_ lets waiting or running trend jobs notice they have been replaced. Refresh reloads
 * the pass list and summary, updates the mission span, and reloads the chart.
 */
#include "ui/archive_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "archive/archive_time.h"
#include "decoding/channel_table.h"
#include "output/output_files.h"
#include "session/session.h"
#include "ui/archive_texts.h"
#include "ui/load_feedback.h"
#include "ui/object_names.h"
#include "ui/pass_list_model.h"
#include "ui/pass_opening.h"
#include "ui/status_line.h"

namespace vorna3::ui {

namespace {

// One day in milliseconds, 86,400,000; "Last 7 days" starts 604,800,000 ms before now().
constexpr UtcMillis kDay = 24 * 3600 * 1000;

// A 12×12 transparent icon with a 10×10 square of `colour` inset by one pixel; an invalid colour
// gives a fully transparent icon, which is how a slot set to "—" shows no colour.
QIcon Swatch(const QColor& colour) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  if (colour.isValid()) {
    QPainter p(&pixmap);
    p.fillRect(1, 1, 10, 10, colour);
  }
  return QIcon(pixmap);
}

QString TimeFieldText(UtcMillis t) {
  return QString::fromStdString(FormatUtcMillis(t));
}

}  // namespace

// worker_ is made in the initializer list before Build runs, because Build's channel choice
// reaches chart_->SetChannels, which may already call the fetcher that posts to worker_. Build
// must also come before Refresh, whose reply uses passes_ and chart_.
ArchiveWindow::ArchiveWindow(ArchiveOpener opener, std::string location, const QLocale& locale,
                             UtcMillis passGap, QWidget* parent)
    : QWidget(parent, Qt::Window),
      location_(std::move(location)),
      locale_(locale),
      passGap_(passGap),
      newestTrend_(std::make_shared<std::atomic<uint64_t>>(0)),
      worker_(
          std::make_unique<ArchiveWorker>(std::move(opener), QStringLiteral("archive window"))) {
  // Refresh's reply arrives later as a queued call, so a test that replaces `now` right after
  // construction has it in place before the first ApplyRange.
  now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  Build();
  Refresh();
}

// Trend jobs return early when newest exceeds their generation, and FetchTrend's cancel predicate
// also becomes true. Members are destroyed in reverse order of declaration, so worker_ goes first
// and waits for the jobs already posted.
ArchiveWindow::~ArchiveWindow() {
  // Requests still waiting in the worker are not run.
  newestTrend_->store(std::numeric_limits<uint64_t>::max());
}

void ArchiveWindow::Build() {
  setObjectName(QLatin1String(names::archive::kWindow));
  setWindowTitle(QStringLiteral("VORNA-3 Archive \u2014 ") + ArchiveName(location_));
  resize(1100, 760);

  passes_ = new PassListModel(locale_, this);
  passView_ = new QTableView;
  passView_->setObjectName(QLatin1String(names::archive::kPasses));
  passView_->setModel(passes_);
  passView_->setSortingEnabled(true);
  // Sorting is the view's; rows are addressed through passes_ by model row, not by their visible
  // order.
  passView_->sortByColumn(PassListModel::Start, Qt::DescendingOrder);  // the newest first
  passView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  passView_->setSelectionMode(QAbstractItemView::SingleSelection);
  passView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  passView_->verticalHeader()->hide();
  passView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  passView_->horizontalHeader()->setStretchLastSection(true);
  // Widths from the texts the columns hold, not measured row by row.
  const auto fit = [this](int column, const QString& widest) {
    passView_->setColumnWidth(column, fontMetrics().horizontalAdvance(widest) + 24);
  };
  fit(PassListModel::Start, QStringLiteral("2024-05-17 09:41:23"));
  fit(PassListModel::End, QStringLiteral("2024-05-17 09:41:23"));
  fit(PassListModel::Duration, QStringLiteral("Duration"));
  fit(PassListModel::Frames, QStringLiteral("1,000,000"));
  fit(PassListModel::TelemetryFrames, QStringLiteral("Telemetry"));
  passView_->setWordWrap(false);
  passView_->setToolTip(QStringLiteral("double click: open the pass in the main window"));
  connect(passView_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { OpenPassAt(index.row()); });
  // A pass chosen (not the current row the list sets when it gets the
  // focus) is shown in the chart.
  connect(passView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& chosen) {
            // A deselection brings no indexes; the chart then keeps its span.
            if (chosen.indexes().isEmpty()) return;
            const QModelIndex current = chosen.indexes().first();
            // The chart shows the pass chosen, with a little room around it.
            const PassInfo& p = passes_->PassAt(current.row());
            // The room is 5% of the pass on each side, at least one second. A 10-minute pass
            // (600,000 ms) gets 30,000 ms; a 10 s pass would get 500 ms and so gets 1000 ms.
            const UtcMillis room = std::max<UtcMillis>((p.end - p.start) / 20, 1000);
            chart_->ShowSpan({p.start - room, p.end + room});
          });

  chart_ = new TrendChart(locale_);
  chart_->setObjectName(QLatin1String(names::archive::kTrend));
  chart_->SetPassGap(passGap_);
  chart_->SetFetcher([this](const TrendRequest& request) {
    // Storing the generation before posting means any job still queued for an older request finds
    // newest greater and skips its query.
    newestTrend_->store(request.generation);
    worker_->Post([this, request, newest = newestTrend_](Archive* archive, ArchiveStatus& status) {
      TrendReply reply;
      reply.generation = request.generation;
      // A skipped job delivers nothing, so Replies() does not count it.
      if (newest->load() > request.generation) return;  // replaced before it began
      if (archive)
        reply = FetchTrend(*archive, request, [&] { return newest->load() > request.generation; });
      else
        reply.status = status;
      Deliver(this, [this, reply = std::move(reply)] {
        Arrived();
        chart_->Deliver(reply);
      });
    });
  });
  connect(chart_, &TrendChart::ViewChanged, this, &ArchiveWindow::ShowViewSpan);
  connect(chart_, &TrendChart::StatusMessage, this, &ArchiveWindow::Say);
  connect(chart_, &TrendChart::ExportRequested, this, &ArchiveWindow::ExportCsv);
  connect(chart_, &TrendChart::SampleClicked, this, &ArchiveWindow::OpenPassAtSample);
  connect(chart_, &TrendChart::ColumnClicked, this, [this](int channel, TimeSpan column) {
    // The column's first sample stands for it.
    worker_->Post([this, channel, column](Archive* archive, ArchiveStatus& status) {
      UtcMillis time = 0;
      bool found = false;
      if (archive) status = FirstSampleTime(*archive, channel, column, time, found);
      Deliver(this, [this, status, channel, time, found] {
        Arrived();
        if (!status.ok())
          Say(QString::fromStdString(status.message));
        else if (found)
          OpenPassAtSample(channel, time);
      });
    });
  });

  // The controls above the chart: four channels, the range, the span.
  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(QStringLiteral("Channels:")));
  for (int slot = 0; slot < TrendChart::kMaxChannels; ++slot) {
    auto* choice = new QComboBox;
    choice->setObjectName(names::archive::Channel(slot));
    // Item 0, "—" with data 0, means "no channel". SetChannel and OnChannelsChosen rely on it
    // being first.
    choice->addItem(QStringLiteral("\u2014"), 0);
    for (const ChannelDef& c : kChannelTable)
      choice->addItem(ChannelCaptionText(c.number), c.number);
    choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(choice, &QComboBox::currentIndexChanged, this, &ArchiveWindow::OnChannelsChosen);
    channelChoice_[slot] = choice;
    controls->addWidget(choice);
  }
  controls->addStretch();
  auto* spans = new QHBoxLayout;
  spans->addWidget(new QLabel(QStringLiteral("Range:")));
  range_ = new QComboBox;
  range_->setObjectName(QLatin1String(names::archive::kRange));
  // The item order must match Range's order, because the current index is cast to Range.
  range_->addItems({QStringLiteral("Whole mission"), QStringLiteral("Last 30 days"),
                    QStringLiteral("Last 7 days"), QStringLiteral("Last day"),
                    QStringLiteral("Typed")});
  // activated fires only on the user's choice, so SetRange's setCurrentIndex does not run
  // OnRangeChosen a second time.
  connect(range_, &QComboBox::activated, this, &ArchiveWindow::OnRangeChosen);
  spans->addWidget(range_);
  spans->addSpacing(12);
  spans->addWidget(new QLabel(QStringLiteral("From:")));
  from_ = new QLineEdit;
  from_->setObjectName(QLatin1String(names::archive::kFrom));
  to_ = new QLineEdit;
  to_->setObjectName(QLatin1String(names::archive::kTo));
  const int timeWidth =
      fontMetrics().horizontalAdvance(QStringLiteral("2026-12-13T04:27:53.000Z")) + 16;
  for (QLineEdit* field : {from_, to_}) {
    field->setMinimumWidth(timeWidth);
    field->setToolTip(
        QStringLiteral("UTC: 2026-12-13T04:27:53.000Z, 2026-12-13T04:27:53Z or "
                       "2026-12-13; Enter shows the span typed"));
    // Enter in either field parses both fields together.
    connect(field, &QLineEdit::returnPressed, this, &ArchiveWindow::OnTypedSpan);
  }
  spans->addWidget(from_);
  spans->addWidget(new QLabel(QStringLiteral("To:")));
  spans->addWidget(to_);
  spans->addWidget(new QLabel(QStringLiteral("UTC")));
  spans->addStretch();

  auto* trend = new QWidget;
  auto* trendLayout = new QVBoxLayout(trend);
  trendLayout->setContentsMargins(0, 0, 0, 0);
  trendLayout->addLayout(controls);
  trendLayout->addLayout(spans);
  trendLayout->addWidget(chart_, 1);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(passView_);
  splitter->addWidget(trend);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 5);

  status_ = new StatusLine;
  status_->setObjectName(QLatin1String(names::archive::kStatus));
  status_->setReadOnly(true);
  status_->setFrame(false);
  status_->setFocusPolicy(Qt::ClickFocus);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(status_);

  // Blocking keeps this setCurrentIndex from running OnChannelsChosen through the signal; it is
  // then called once directly. The +1 steps past the "—" item at index 0.
  const QSignalBlocker block(channelChoice_[0]);
  channelChoice_[0]->setCurrentIndex(ChannelIndex(kLoadSelectsChannel) + 1);
  OnChannelsChosen();
}

void ArchiveWindow::Refresh() {
  worker_->Post([this](Archive* archive, ArchiveStatus& status) {
    std::vector<PassInfo> passes;
    ArchiveSummary summary;
    if (archive) status = archive->Passes(passes);
    // The summary is read only when the pass list was read without error. On either failure only
    // the message shows; the list, summary and chart keep what they had.
    if (archive && status.ok()) status = archive->Summary(summary);
    Deliver(this, [this, status, passes = std::move(passes), summary]() mutable {
      Arrived();
      if (!status.ok()) {
        Say(QString::fromStdString(status.message));
        return;
      }
      ShowPasses(std::move(passes));
      summary_ = SummaryText(location_, summary, locale_);
      Say(summary_);
      const TimeSpan mission =
          summary.frames > 0 ? TimeSpan{summary.first, summary.last + 1} : TimeSpan{0, 0};
      // The range is applied again only when the chart was showing its home span, so that a zoom
      // or pan of the user's survives a refresh. mission_ is set first because ApplyRange's "Whole
      // mission" reads it.
      const bool followHome = chart_->View() == chart_->Home();
      const bool changed = mission != mission_;
      mission_ = mission;
      chart_->SetMission(mission_);
      if (followHome && changed) ApplyRange();
      // Reloading runs even when the mission is unchanged, since a live pass adds samples within
      // the same span.
      chart_->Reload();
    });
  });
}

void ArchiveWindow::ShowPasses(std::vector<PassInfo> passes) {
  // The pass chosen and the place in the list stay, also while a live pass
  // grows every second.
  const QModelIndex current = passView_->currentIndex();
  const bool chosen = current.isValid();
  // The pass is remembered by its start time, not by its row, since new passes and sorting move
  // rows.
  const UtcMillis start = chosen ? passes_->PassAt(current.row()).start : 0;
  const int scrolled = passView_->verticalScrollBar()->value();
  passes_->SetPasses(std::move(passes));
  if (chosen) {
    const int row = passes_->RowOfTime(start);
    if (row >= 0) {
      // Blocked so that re-selecting does not fire selectionChanged and move the chart to the
      // pass's span.
      const QSignalBlocker block(passView_->selectionModel());
      passView_->selectionModel()->setCurrentIndex(
          passes_->index(row, current.column()),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  // The scroll position is restored after the model has been replaced.
  passView_->verticalScrollBar()->setValue(scrolled);
}

void ArchiveWindow::Say(const QString& text) {
  status_->Show(text);
}

void ArchiveWindow::SetChannel(int slot, int channel) {
  if (slot < 0 || slot >= TrendChart::kMaxChannels) return;
  QComboBox* choice = channelChoice_[slot];
  // An unknown channel gives findData -1, which becomes item 0, "—". The index change then runs
  // OnChannelsChosen.
  choice->setCurrentIndex(std::max(0, choice->findData(channel)));
}

void ArchiveWindow::OnChannelsChosen() {
  std::vector<int> channels;
  for (QComboBox* choice : channelChoice_) {
    const int channel = choice->currentData().toInt();
    // The chart draws the channels chosen in the colours of their places
    // among them.
    choice->setItemIcon(choice->currentIndex(),
                        Swatch(channel ? TrendChart::SlotColour(int(channels.size())) : QColor()));
    for (int i = 0; i < choice->count(); ++i)
      if (i != choice->currentIndex()) choice->setItemIcon(i, QIcon());
    if (channel) channels.push_back(channel);
  }
  chart_->SetChannels(channels);
}

void ArchiveWindow::SetRange(Range range, TimeSpan typed) {
  // typed_ changes only for Range::Typed; other ranges keep the last typed span for later.
  if (range == Range::Typed) typed_ = typed;
  // setCurrentIndex does not emit activated, so the range is applied directly below.
  range_->setCurrentIndex(static_cast<int>(range));
  ApplyRange();
}

void ArchiveWindow::OnRangeChosen() {
  if (static_cast<Range>(range_->currentIndex()) == Range::Typed) {
    // Choosing "Typed" reads the fields. If they do not parse, the combo shows "Typed" but the
    // chart's home span stays as it was.
    OnTypedSpan();
    return;
  }
  ApplyRange();
}

void ArchiveWindow::ApplyRange() {
  const auto range = static_cast<Range>(range_->currentIndex());
  // now() is read once, so each "last" range ends at the moment of choosing, not at the mission's
  // end.
  const UtcMillis end = now();
  switch (range) {
    case Range::WholeMission:
      chart_->SetHome(mission_);
      break;
    case Range::Last30Days:
      chart_->SetHome({end - 30 * kDay, end});
      break;
    case Range::Last7Days:
      chart_->SetHome({end - 7 * kDay, end});
      break;
    case Range::LastDay:
      chart_->SetHome({end - kDay, end});
      break;
    case Range::Typed:
      chart_->SetHome(typed_);
      break;
  }
}

void ArchiveWindow::OnTypedSpan() {
  const auto from = ParseUtcTime(from_->text().trimmed().toStdString());
  const auto to = ParseUtcTime(to_->text().trimmed().toStdString());
  // A span of zero length is rejected like a reversed one.
  if (!from || !to || *to <= *from) {
    Say(QStringLiteral("not a span: from %1 to %2 (UTC, as 2026-12-13T04:27:53Z or 2026-12-13)")
            .arg(from_->text(), to_->text()));
    return;
  }
  SetRange(Range::Typed, {*from, *to});
}

void ArchiveWindow::ShowViewSpan(TimeSpan view) {
  if (view.to <= view.from) return;
  // A field being typed in keeps what is typed.
  if (!from_->hasFocus()) from_->setText(TimeFieldText(view.from));
  if (!to_->hasFocus()) to_->setText(TimeFieldText(view.to));
}

void ArchiveWindow::OpenPassAt(int row) {
  if (row < 0 || row >= passes_->rowCount()) return;
  const PassInfo& pass = passes_->PassAt(row);
  // Channel 0 opens the pass at its start, with no sample to look up.
  OpenPassAtSample(0, pass.start);
}

void ArchiveWindow::OpenPassAtSample(int channel, UtcMillis time) {
  const int row = passes_->RowOfTime(time);
  if (row < 0) {
    Say(QStringLiteral("no pass at %1").arg(TimeFieldText(time)));
    return;
  }
  // The pass is copied, because a Refresh may replace the list before the job runs.
  const PassInfo pass = passes_->PassAt(row);
  const std::string path = PassCapturePath(pass.start);
  Say(QStringLiteral("opening the pass of %1\u2026").arg(PassTimeText(pass.start)));
  worker_->Post([this, pass, path, channel, time](Archive* archive, ArchiveStatus& status) {
    std::string writeError;
    int sample = 0;
    if (archive) status = WritePassCapture(*archive, pass, path, writeError);
    // The sample is looked up only after the capture was written, and only for a real channel;
    // otherwise `sample` stays 0.
    if (archive && status.ok() && writeError.empty() && channel)
      status = SampleNumberInPass(*archive, channel, pass, time, sample);
    Deliver(this, [this, status, writeError, path, channel, sample] {
      Arrived();
      // An archive error is reported before a write error; only full success restores the summary
      // and emits PassReady.
      if (!status.ok())
        Say(QString::fromStdString(status.message));
      else if (!writeError.empty())
        Say(PathText(path) + QStringLiteral(" could not be written: ") +
            QString::fromLocal8Bit(writeError));
      else {
        Say(summary_);
        emit PassReady(PathText(path), channel, sample);
      }
    });
  });
}

void ArchiveWindow::ExportCsv(const QString& path, TimeSpan view,
                              const std::vector<int>& channels) {
  Say(QStringLiteral("exporting to %1\u2026").arg(path));
  worker_->Post(
      [this, file = PathBytes(path), view, channels](Archive* archive, ArchiveStatus& status) {
        WriteResult written;
        if (archive) {
          written = SaveReported(file, [&](const ChunkSink& sink) {
            // The CSV has semicolon-separated fields and CRLF line ends: a "time" column, then one
            // column per channel caption.
            std::string out = "time";
            for (const int channel : channels)
              out += ';' + ChannelCaptionText(channel).toStdString();
            out += "\r\n";
            bool ok = true;
            status = archive->Export(view, channels, [&](const ExportRow& row) {
              AppendUtcMillis(out, row.time);
              for (size_t i = 0; i < row.values.size(); ++i) {
                out += ';';
                // A channel without a value at this time leaves its field empty.
                if (row.present[i]) AppendShortestDouble(out, row.values[i]);
              }
              out += "\r\n";
              // The text is handed to the sink in blocks of at least 1 MiB (1,048,576 bytes). Once
              // the sink fails, the callback returns false and Export stops.
              if (out.size() >= (1 << 20)) {
                ok = sink(out);
                out.clear();
              }
              return ok;
            });
            // The remainder is written only when everything before succeeded, because && stops at
            // the first failure.
            return ok && status.ok() && sink(out);
          });
        }
        Deliver(this, [this, status, written] {
          Arrived();
          // On success the line shows SaveReported's own report. When the archive could not be
          // opened, it shows the opener's message.
          Say(status.ok() ? QString::fromStdString(written.status)
                          : QString::fromStdString(status.message));
        });
      });
}

}  // namespace vorna3::ui
