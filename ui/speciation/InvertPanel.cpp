// SPDX-License-Identifier: GPL-3.0-or-later
// The inversion panel of the titration tab.
#include "ui/speciation/InvertPanel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/NumberText.h"
#include "ui/app/ErrorReporting.h"

namespace mvsim::ui::speciation {
namespace {

QString Text(double value) { return QString::fromStdString(ResultText(value)); }

}  // namespace

// An empty list of roots chooses the "cannot be reached" sentence; otherwise there is one heading
// and then a line for each root, in the order the inversion lists them.
QString InversionAnswer(const fit::Inversion& inversion, double value, double uncertainty) {
  if (inversion.roots.empty()) {
    // With no roots, a value over the largest is answered with the largest and where it lies,
    // anything else with the smallest: 80 against a largest of 50 names 50.
    const bool above = value > inversion.largest;
    return QStringLiteral("The value %1 cannot be reached: the %2 reachable value is %3, at TN_Rad %4.")
        .arg(Text(value), above ? QStringLiteral("largest") : QStringLiteral("smallest"),
             Text(above ? inversion.largest : inversion.smallest),
             Text(above ? inversion.largestAt : inversion.smallestAt));
  }
  QStringList lines;
  lines << (inversion.roots.size() == 1 ? QStringLiteral("The curve takes %1 at one value of TN_Rad:").arg(Text(value))
                                        : QStringLiteral("The curve takes %1 at %2 values of TN_Rad:")
                                              .arg(Text(value))
                                              .arg(inversion.roots.size()));
  // The interval is written only for an uncertainty above 0; with 0 the line has the root alone.
  for (const fit::Root& root : inversion.roots) {
    lines << (uncertainty > 0
                  ? QStringLiteral("TN_Rad %1 (%2 .. %3)").arg(Text(root.electrons), Text(root.low), Text(root.high))
                  : QStringLiteral("TN_Rad %1").arg(Text(root.electrons)));
  }
  return lines.join(QLatin1Char('\n'));
}

// The dialog is the parent of the widgets and deletes them, so the public pointers are valid only
// as long as the panel is.
InvertPanel::InvertPanel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("invertPanel"));
  setWindowTitle(QStringLiteral("Invert: from a measured value to TN_Rad"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  valueField = new QLineEdit(this);
  valueField->setObjectName(QStringLiteral("valueField"));
  uncertaintyField = new QLineEdit(QStringLiteral("0"), this);
  uncertaintyField->setObjectName(QStringLiteral("uncertaintyField"));
  form->addRow(QStringLiteral("Measured &value (the chart's row and unit):"), valueField);
  form->addRow(QStringLiteral("Standard &uncertainty:"), uncertaintyField);
  layout->addLayout(form);
  invertButton = new QPushButton(QStringLiteral("&Invert"), this);
  invertButton->setObjectName(QStringLiteral("invertButton"));
  // As the default button, it is also pressed by Enter in either field.
  invertButton->setDefault(true);
  layout->addWidget(invertButton, 0, Qt::AlignLeft);
  answerLabel = new QLabel(this);
  answerLabel->setObjectName(QStringLiteral("answerLabel"));
  // Selectable with the mouse, so that the numbers can be copied out.
  answerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  answerLabel->setMinimumHeight(80);
  answerLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(answerLabel, 1);
  connect(invertButton, &QPushButton::clicked, this, [this] { RunHandler([this] { Invert(); }); });
}

// Both fields are checked before the window is asked for its setup, so a mistyped number is
// reported first and setupSource runs only for a usable pair. The inversion runs on the calling
// thread, and its answer is in the label when this returns.
void InvertPanel::Invert() {
  const std::optional<double> value = ReadFieldNumber(valueField->text().toStdString());
  if (!value) {
    ShowRefusalMessage(QStringLiteral("The measured value is not a number: \"%1\"").arg(valueField->text()));
    return;
  }
  // Trimmed first, so that a field of blanks counts as empty, and empty means an uncertainty of 0.
  const QString uncertaintyText = uncertaintyField->text().trimmed();
  const std::optional<double> uncertainty =
      uncertaintyText.isEmpty() ? std::optional(0.0) : ReadFieldNumber(uncertaintyText.toStdString());
  // Zero passes and leads to an answer without intervals; a negative number is refused like a text
  // that is no number.
  if (!uncertainty || *uncertainty < 0) {
    ShowRefusalMessage(QStringLiteral("The uncertainty takes a number of 0 or more, not \"%1\"").arg(uncertaintyText));
    return;
  }
  // Without a source there is no curve to invert, so the click does nothing.
  if (!setupSource) return;
  const std::optional<FitSetup> setup = setupSource();
  if (!setup) return;
  // On the potential axis x is E and not TN_Rad, so there is no charge on that axis for the answer
  // to name.
  if (setup->curve.axis == fit::Axis::kPotential) {
    ShowRefusalMessage(QStringLiteral("Invert gives a charge; at the electrode its potential sets the charge"));
    return;
  }
  // Built anew for each call from the setup just fetched, so the answer follows the titration now
  // shown.
  fit::ExpectedCurve curve{setup->curve};
  last_ = fit::InvertValue(curve, setup->row, setup->model, *value, *uncertainty);
  answerLabel->setText(InversionAnswer(*last_, *value, *uncertainty));
}

}  // namespace mvsim::ui::speciation
