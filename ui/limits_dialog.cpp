/*
 * Builds the "Set Limits" dialog: four line edits in one grid row, each bound to a ChannelLimits
 * member through kFields and kMembers, which share their index order. Every edit runs Check, which
 * parses all four fields afresh through Typed, shows the first problem in red and enables OK only
 * when there is none. OK runs Submit, which parses once more and emits Chosen without accepting
 * the dialog.
 */
#include "ui/limits_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/limit_colours.h"
#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

struct LimitField {
  const char* label;
  const char* name;
};
// Left to right as the limits lie on the value axis.
const LimitField kFields[] = {
    {"Red low", names::limits::kRedLow},
    {"Yellow low", names::limits::kYellowLow},
    {"Yellow high", names::limits::kYellowHigh},
    {"Red high", names::limits::kRedHigh},
};

// Pointers to members, in the same order as kFields, so that index i names the same limit in both
// tables and the loops can read and write it with `.*`.
std::optional<double> ChannelLimits::*const kMembers[] = {
    &ChannelLimits::redLow, &ChannelLimits::yellowLow, &ChannelLimits::yellowHigh,
    &ChannelLimits::redHigh};

}  // namespace

LimitsDialog::LimitsDialog(const QString& caption, const ChannelLimits& current,
                           const QLocale& locale, QWidget* parent)
    : QDialog(parent), locale_(locale) {
  // "6.400" is not six thousand four hundred in a locale that groups with
  // points: group separators are neither written nor read.
  locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  setObjectName(QLatin1String(names::limits::kDialog));
  setWindowTitle(QStringLiteral("Set Limits"));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Limits of <b>%1</b>").arg(caption.toHtmlEscaped()));
  layout->addWidget(heading);

  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    const LimitField& what = kFields[i];
    auto* label = new QLabel(QString::fromLatin1(what.label));
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(what.name));
    const std::optional<double>& value = current.*kMembers[i];
    // FloatingPointShortest writes the fewest digits that read back to the same double: 6.4 shows
    // as "6.4" (or "6,4" in a comma locale), not with trailing noise.
    if (value) field->setText(locale_.toString(*value, 'g', QLocale::FloatingPointShortest));
    field->setPlaceholderText(QStringLiteral("none"));
    label->setBuddy(field);
    grid->addWidget(label, 0, i);
    grid->addWidget(field, 1, i);
    fields_[static_cast<size_t>(i)] = field;
    // Any edit rechecks all four fields, because the order rule ties them together.
    connect(field, &QLineEdit::textChanged, this, &LimitsDialog::Check);
  }
  layout->addLayout(grid);
  auto* rule = new QLabel(
      QStringLiteral("Below red low or above red high is red; otherwise below yellow low or "
                     "above yellow high is yellow. Leave a field empty for no limit."));
  rule->setWordWrap(true);
  layout->addWidget(rule);

  problem_ = new QLabel;
  problem_->setObjectName(QLatin1String(names::limits::kProblem));
  QPalette red = problem_->palette();
  red.setColor(QPalette::WindowText, kRedLevel);
  problem_->setPalette(red);
  layout->addWidget(problem_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::Submit);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Checked once at the start, so that out-of-order `current` limits open with OK disabled and the
  // problem shown.
  Check();
}

ChannelLimits LimitsDialog::Typed(QString& problem) const {
  ChannelLimits limits;
  for (int i = 0; i < 4; ++i) {
    const QString text = fields_[static_cast<size_t>(i)]->text().trimmed();
    if (text.isEmpty()) continue;
    bool ok = false;
    double value = locale_.toDouble(text, &ok);
    // The C locale as a fallback: in a locale that groups with points, "6.4" fails (grouping is
    // rejected) and is then read as 6.4.
    if (!ok) value = QLocale::c().toDouble(text, &ok);
    // Stops at the first bad field, so the problem names that field only; the limits returned are
    // partly filled and are not meant to be used.
    if (!ok || !std::isfinite(value)) {
      problem = QStringLiteral("%1 is not a number.").arg(QString::fromLatin1(kFields[i].label));
      return limits;
    }
    limits.*kMembers[i] = value;
  }
  // The order is checked only once every non-empty field has been read as a number.
  const std::string order = limits.OrderProblem();
  if (!order.empty())
    problem = QStringLiteral("Out of order: %1.").arg(QString::fromStdString(order));
  return limits;
}

std::optional<ChannelLimits> LimitsDialog::Limits() const {
  QString problem;
  // Nothing is cached: Limits and Problem each parse the fields again.
  const ChannelLimits limits = Typed(problem);
  if (!problem.isEmpty()) return std::nullopt;
  return limits;
}

QString LimitsDialog::Problem() const {
  QString problem;
  Typed(problem);
  return problem;
}

void LimitsDialog::Check() {
  const QString problem = Problem();
  problem_->setText(problem);
  ok_->setEnabled(problem.isEmpty());
}

void LimitsDialog::Submit() {
  // If the limits cannot be taken, nothing is emitted and the dialog stays open with the problem
  // shown.
  Check();
  if (const std::optional<ChannelLimits> limits = Limits()) emit Chosen(*limits);
}

}  // namespace vorna3::ui
