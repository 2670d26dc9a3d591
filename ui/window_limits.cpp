/*
 * WindowLimits holds the window's copy of the limits read from a limits file, with its read error,
 * its left-out lines and a log of crossings made from that table. Load and SetLimits replace the
 * table, refresh the tab text through ShowSource and emit LimitsChanged. The constructor routes
 * each value field's context menu to FieldMenu, whose actions lead to OpenLimitsDialog or
 * SetLimits. ShowLevel colours a field from the table and the decoder's value at the displayed
 * sample. During live reception, FollowFrom, NewPass and Follow feed the log, and Added updates
 * the tab, the latest crossing and notifications; ShowSource does nothing until AddTab has built
 * the tab.
 */
#include "ui/window_limits.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "output/limits_file.h"
#include "session/texts.h"
#include "ui/channel_panels.h"
#include "ui/limit_colours.h"
#include "ui/limits_dialog.h"
#include "ui/line_list_model.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

// How long a tray message stays, and its icon after it.
constexpr int kTrayMessageMs = 10000;
// The icon stays 30 s, longer than the 10 s message, so trayShown_ hides it only after the message
// has gone.
constexpr int kTrayIconMs = 30000;

// Falls back to the bare number when FindChannel knows no such channel, so channel 99 is shown as
// "99".
QString ChannelName(int channel) {
  const ChannelDef* def = FindChannel(channel);
  return def ? Latin1(def->name) : QString::number(channel);
}

// "~/.config/vorna3/limits.ini" for a path in the user's home.
QString HomeAbbreviated(const QString& path) {
  // The trailing slash keeps a sibling folder from matching: with home "/home/u", "/home/u/a.ini"
  // becomes "~/a.ini", but "/home/u2/a.ini" is left as it is.
  const QString home = QDir::homePath() + u'/';
  return path.startsWith(home) ? QStringLiteral("~/") + path.mid(home.size()) : path;
}

// A square of the level's colour before each line of the "Limits" tab.
QPixmap LevelMark(Level level) {
  QPixmap mark(10, 10);
  mark.fill(LevelColour(level));
  return mark;
}

}  // namespace

WindowLimits::WindowLimits(MainWindow& window, const Session& session, const TelemetryPage& page)
    : QObject(&window), window_(window), session_(session), page_(page) {
  // By default notify goes to the tray or window alert in Notify; Added only ever calls it through
  // this member.
  notify = [this](const QString& text) { Notify(text); };
  for (const ChannelDef& c : kChannelTable) {
    QLineEdit* field = page_.channels[c.number].value;
    // With CustomContextMenu the line edit no longer opens its own menu;
    // customContextMenuRequested fires instead.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(field, &QWidget::customContextMenuRequested, this,
            [this, field, channel = c.number](const QPoint& pos) {
              // A new menu is built for each request, so the enabled state of "Clear Limits"
              // matches the table at that moment.
              QMenu* menu = FieldMenu(channel);
              // Each popup deletes its own menu once it closes, so repeated right-clicks do not
              // accumulate menus.
              menu->setAttribute(Qt::WA_DeleteOnClose);
              // pos is in the field's coordinates, while popup needs screen coordinates.
              menu->popup(field->mapToGlobal(pos));
            });
  }
}

WindowLimits::~WindowLimits() = default;

// ---- The limits file ----

void WindowLimits::Load(const std::string& path) {
  // The path is stored before reading, so ShowSource and the messages name the file even when the
  // read fails.
  path_ = path;
  const LimitsFileRead read = ReadLimitsFile(path);
  fileExists_ = read.exists;
  readError_ = read.error;
  // table_ is assigned in place, so it stays the same object that log_ was constructed from.
  table_ = read.limits.table;
  problems_ = read.limits.problems;
  ShowSource();
  if (!readError_.empty() || !problems_.empty()) {
    // One problem gives "1 line" and three give "3 lines". When the file could not be read at all,
    // the short form is left empty.
    const QString lines = problems_.size() == 1 ? QStringLiteral("1 line")
                                                : QStringLiteral("%1 lines").arg(problems_.size());
    const QString shorter = readError_.empty()
                                ? QStringLiteral("%1: %2 left out (see the Limits tab)")
                                      .arg(QFileInfo(PathText(path_)).fileName(), lines)
                                : QString();
    window_.SetStatus(ProblemsText(true), shorter);
    // Said once more where it stays until read, once the window is up (a
    // load at start would replace the status line at once).
    const QString text = PathText(path_) + QStringLiteral(":\n\n") + ProblemsText(false) +
                         QStringLiteral("\n\n") +
                         (readError_.empty() ? QStringLiteral("The other limits are in use.")
                                             : QStringLiteral("No limits are in use."));
    // text is captured by value, but path_ is read again when the message shows.
    QTimer::singleShot(0, this, [this, text] {
      window_.showMessage(QFileInfo(PathText(path_)).fileName(), text);
    });
  }
  // Emitted after every load, whether or not it succeeded.
  emit LimitsChanged();
}

// Lists the read error first, then each left-out line. They are joined with "; " for the status
// line or with newlines for the tab and the message. The result is empty when there is nothing to
// report.
QString WindowLimits::ProblemsText(bool oneLine) const {
  QStringList said;
  if (!readError_.empty()) said << QString::fromLocal8Bit(readError_);
  const std::string name = QFileInfo(PathText(path_)).fileName().toStdString();
  for (const LimitProblem& p : problems_)
    said << QString::fromStdString(LimitProblemText(name, p)) + QStringLiteral(" (left out)");
  return said.join(oneLine ? QStringLiteral("; ") : QStringLiteral("\n"));
}

bool WindowLimits::SetLimits(int channel, const ChannelLimits& limits) {
  // The file is written first, and the state in memory changes only after that succeeds. A failed
  // write therefore leaves table_ and problems_ untouched.
  const LimitsFileWrite written = SetLimitsInFile(path_, channel, limits);
  const QString what = limits.Empty() ? QStringLiteral("cleared") : QStringLiteral("set");
  if (!written.written) {
    const QString text =
        QStringLiteral(
            "The limits of %1 were not %2: %3.\n\nThe file is as it "
            "was, and the limits in use are unchanged.")
            .arg(ChannelName(channel), what, QString::fromLocal8Bit(written.error));
    window_.SetStatus(QStringLiteral("limits of %1 not %2: %3")
                          .arg(ChannelName(channel), what, QString::fromLocal8Bit(written.error)));
    window_.showMessage(QStringLiteral("Limits not saved"), text);
    return false;
  }
  // A successful write means the file now exists and any earlier read error no longer applies. The
  // table is taken from what the write returned, not from `limits`.
  fileExists_ = true;
  readError_.clear();
  table_ = written.limits.table;
  problems_ = written.limits.problems;
  ShowSource();
  window_.SetStatus(
      QStringLiteral("limits of %1 %2 (%3)").arg(ChannelName(channel), what, PathText(path_)));
  emit LimitsChanged();
  return true;
}

// ---- The value fields ----

void WindowLimits::ShowLevel(int channel, const QColor& base) {
  QLineEdit* field = page_.channels[channel].value;
  if (!field) return;
  Level level = Level::Nominal;
  // k is 1-based. With 5 samples stored, k = 0 stays nominal and k = 5 is checked against the
  // limits.
  if (const ChannelLimits* limits = table_.Of(channel)) {
    const ChannelStore& store = session_.decoder.Store();
    const int k = session_.display.SampleIndex();
    if (k >= 1 && k <= store.Count(channel)) level = limits->Of(store.Value(channel, k));
  }
  // An empty look means no special colours, so the field falls back to `base` and the
  // application's text colour.
  const std::optional<FieldLook> look = LevelLook(level);
  const QColor background = look ? look->background : base;
  const QColor text = look ? look->text : QApplication::palette().color(QPalette::Text);
  QPalette p = field->palette();
  // Leaves the palette alone when it already has these colours.
  if (p.color(QPalette::Base) == background && p.color(QPalette::Text) == text) return;
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, text);
  field->setPalette(p);
}

QMenu* WindowLimits::FieldMenu(int channel) {
  QMenu* menu = page_.channels[channel].value->createStandardContextMenu();
  menu->addSeparator();
  menu->addAction(QStringLiteral("Set &Limits…"), this,
                  [this, channel] { OpenLimitsDialog(channel); })
      ->setObjectName(QLatin1String(names::kSetLimits));
  QAction* clear = menu->addAction(QStringLiteral("&Clear Limits"), this,
                                   [this, channel] { SetLimits(channel, {}); });
  clear->setObjectName(QLatin1String(names::kClearLimits));
  // Enabled only when the table has an entry for this channel.
  clear->setEnabled(table_.Of(channel) != nullptr);
  return menu;
}

void WindowLimits::OpenLimitsDialog(int channel) {
  const ChannelDef* def = FindChannel(channel);
  // A channel number that FindChannel does not know opens no dialog.
  if (!def) return;
  const ChannelLimits* current = table_.Of(channel);
  auto* dialog =
      new LimitsDialog(Latin1(ChannelCaption(*def)), current ? *current : ChannelLimits{},
                       session_.display.Locale(), &window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Not saved: the dialog stays open with what was typed.
  connect(dialog, &LimitsDialog::Chosen, this, [this, dialog, channel](const ChannelLimits& l) {
    // On failure, SetLimits has already shown why, so the dialog stays open.
    if (SetLimits(channel, l)) dialog->accept();
  });
  // open() makes the dialog modal to the window only, and returns at once.
  dialog->open();
}

// ---- The "Limits" tab ----

void WindowLimits::AddTab(QTabWidget* tabs) {
  // Setting tabs_ is what lets ShowSource start updating the label and the tab's visibility.
  tabs_ = tabs;
  tab_ = new QWidget;
  tab_->setObjectName(QLatin1String(names::kLimitsPage));
  auto* layout = new QVBoxLayout(tab_);
  source_ = new QLabel;
  source_->setObjectName(QLatin1String(names::kLimitsSource));
  source_->setWordWrap(true);
  source_->setTextFormat(Qt::PlainText);
  source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(source_);

  const QLocale locale = session_.display.Locale();
  // The model reads the log through callbacks for the line count, the text and the width. The
  // width adds 4 characters to leave room for the level mark.
  list_ = new LineListModel(
      [this] { return static_cast<qint64>(log_.End()); },
      [this, locale](qint64 i) { return LimitEventLine(log_.At(static_cast<size_t>(i)), locale); },
      [this, locale](qint64 i) {
        // Room for the level's mark before the text.
        return static_cast<int>(LimitEventLine(log_.At(static_cast<size_t>(i)), locale).size() + 4);
      },
      this);
  // Lines before log_.First() are no longer in the log, so the list starts there.
  list_->SetFirstLine([this] { return static_cast<qint64>(log_.First()); });
  list_->SetDecoration(
      [this](qint64 i) { return LevelMark(log_.At(static_cast<size_t>(i)).level); });
  listView_ = new LineListView;
  listView_->setObjectName(QLatin1String(names::kLimitList));
  listView_->SetLineModel(list_, MonospaceFont("Courier New"));
  layout->addWidget(listView_, 1);
  tabs_->addTab(tab_, QStringLiteral("Limits"));
  ShowSource();
}

void WindowLimits::ShowSource() {
  if (!tabs_) return;
  QString text = QStringLiteral("Limits from ") + HomeAbbreviated(PathText(path_));
  // "none set" is added only when the file was read without error and holds no limits.
  if (!fileExists_)
    text += QStringLiteral(" (not there yet)");
  else if (table_.Empty() && readError_.empty())
    text += QStringLiteral(" (none set)");
  text += QStringLiteral(
      ". A value field's context menu sets or clears its channel's limits; "
      "crossings during a live pass are listed below.");
  if (const QString problems = ProblemsText(false); !problems.isEmpty()) text += u'\n' + problems;
  source_->setText(text);
  // Without limits.ini, with no read error, no limits and no logged crossing, the tab stays
  // hidden.
  tabs_->setTabVisible(tabs_->indexOf(tab_),
                       fileExists_ || !readError_.empty() || !table_.Empty() || log_.End() > 0);
}

// ---- Live reception ----

void WindowLimits::FollowFrom(size_t frame) {
  log_.SkipTo(frame);
}

void WindowLimits::NewPass() {
  const size_t before = log_.End();
  const Decoder& d = session_.decoder;
  // The frames of the pass before are followed up to the decoder's current load, then every
  // channel starts nominal again.
  log_.NewPass(d, d.CurrentLoad().first);
  Added(before);
}

void WindowLimits::Follow() {
  const size_t before = log_.End();
  log_.Follow(session_.decoder);
  Added(before);
}

void WindowLimits::Added(size_t before) {
  // No new entry: the list, the status and the notifications are left as they were.
  if (log_.End() == before) return;
  // Restarting the clock gives RecentCrossing its kCrossingShownMs window for this entry.
  latest_ = log_.At(log_.End() - 1);
  crossingClock_.start();
  if (list_) {
    // This is read before Sync, so the view follows new lines only if the user was already at the
    // end.
    const bool atEnd = listView_->AtEnd();
    list_->Sync();
    if (atEnd) listView_->ScrollToEnd();
    // Called again because the first crossing can make a hidden tab visible.
    ShowSource();
  }
  // One notification for the newest red crossing of what came.
  if (window_.isActiveWindow()) return;
  // Walks back over only the new entries still in the log. With before 10, End 14 and First 0 it
  // checks 13, 12, 11 and 10, and the first red entry found is the newest.
  for (size_t i = log_.End(); i-- > std::max(before, log_.First());)
    if (log_.At(i).level == Level::Red) {
      notify(LimitCrossingText(log_.At(i), session_.display.Locale()));
      break;
    }
}

QString WindowLimits::RecentCrossing(bool withTime) const {
  // The clock is invalid until the first crossing, so nothing is shown before then.
  if (!crossingClock_.isValid() || crossingClock_.elapsed() >= kCrossingShownMs) return {};
  return LimitCrossingText(latest_, session_.display.Locale(), withTime);
}

void WindowLimits::Notify(const QString& text) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a tray, the window asks for attention instead, for example through the taskbar.
    QApplication::alert(&window_);
    return;
  }
  // The tray icon and its timer are made on the first notification and parented to this object.
  if (!tray_) {
    tray_ = new QSystemTrayIcon(window_.windowIcon(), this);
    connect(tray_, &QSystemTrayIcon::messageClicked, &window_, [this] {
      window_.raise();
      window_.activateWindow();
    });
    trayShown_ = new QTimer(this);
    trayShown_->setSingleShot(true);
    connect(trayShown_, &QTimer::timeout, tray_, &QSystemTrayIcon::hide);
  }
  tray_->show();
  // Each notification restarts the 30 s, so the icon stays while red crossings keep coming.
  trayShown_->start(kTrayIconMs);
  tray_->showMessage(QStringLiteral("VORNA-3: red limit"), text, QSystemTrayIcon::Critical,
                     kTrayMessageMs);
}

}  // namespace vorna3::ui
