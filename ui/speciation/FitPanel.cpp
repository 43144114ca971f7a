// SPDX-License-Identifier: GPL-3.0-or-later
// The fit panel of the titration tab.
#include "ui/speciation/FitPanel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/NumberText.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/FitSetup.h"

namespace mvsim::ui::speciation {
namespace {

// Builds the fit dialog and carries a fit from its fields to its results table. RunFit has
// ProblemWithFields merge the fields into the problem supplied by `problemSource`, runs `fitData`
// through the runner, and in the completion handler stores the outcome in `last_`, fills the table
// and calls `fitted`. ShowOutcome reaches the same table from a kept outcome without running
// anything. The boxes, the start fields and the array of starts share the order of `kParameters`,
// so a position in one is valid in the others.
QString Keyword(fit::Parameter parameter) { return QString::fromUtf8(fit::ParameterKeyword(parameter).data()); }

// What each parameter is, for the panel's labels.
QString Description(fit::Parameter parameter) {
  switch (parameter) {
    case fit::Parameter::kPairingEnergy:
      return QStringLiteral("P, kJ/mol");
    case fit::Parameter::kInteractionEnergy:
      return QStringLiteral("J, kJ/mol");
    case fit::Parameter::kEfficiency:
      return QStringLiteral("electrons per equivalent");
    case fit::Parameter::kFormalPotential:
      return QStringLiteral("E0, V");
    case fit::Parameter::kScale:
      return QStringLiteral("y = scale x quantity + offset");
    // Among the parameters the panel offers, only kOffset gets here.
    default:
      return QStringLiteral("in y's unit");
  }
}

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // Leaving out the editable flag lets the user select and copy a result but not type over it.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

QString Text(double value) { return QString::fromStdString(ResultText(value)); }

}  // namespace

FitPanel::FitPanel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fitPanel"));
  setWindowTitle(QStringLiteral("Fit the model to the measured data"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Free"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Start or fixed value"), this), 0, 1);
  int row = 1;
  // The order of the two push_back calls' rows is what FreeBox, StartField and ProblemWithFields
  // rely on: entry i of either vector belongs to kParameters[i].
  for (const fit::Parameter parameter : kParameters) {
    auto* box = new QCheckBox(Keyword(parameter), this);
    box->setObjectName(QStringLiteral("free_") + Keyword(parameter));
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("start_") + Keyword(parameter));
    field->setMaximumWidth(110);
    // Efficiency cannot start at 0, which ProblemWithFields refuses, and a scale of 0 would
    // flatten the signal to its offset; both start at 1, the rest at 0.
    const double start = parameter == fit::Parameter::kEfficiency || parameter == fit::Parameter::kScale ? 1 : 0;
    field->setText(QString::fromStdString(FormatReal(start)));
    grid->addWidget(box, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(new QLabel(Description(parameter), this), row, 2);
    freeBoxes_.push_back(box);
    startFields_.push_back(field);
    ++row;
  }
  // Has to follow the loop, since FreeBox indexes the vector that the loop fills.
  FreeBox(fit::Parameter::kPairingEnergy)->setChecked(true);
  layout->addLayout(grid);
  fitButton = new QPushButton(QStringLiteral("&Fit"), this);
  fitButton->setObjectName(QStringLiteral("fitButton"));
  fitButton->setDefault(true);
  layout->addWidget(fitButton, 0, Qt::AlignLeft);
  resultsTable = new QTableWidget(0, 3, this);
  resultsTable->setObjectName(QStringLiteral("resultsTable"));
  resultsTable->setHorizontalHeaderLabels(
      {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Standard error")});
  resultsTable->verticalHeader()->setVisible(false);
  resultsTable->horizontalHeader()->setStretchLastSection(true);
  resultsTable->setMinimumHeight(220);
  layout->addWidget(resultsTable, 1);
  noteLabel = new QLabel(this);
  noteLabel->setObjectName(QStringLiteral("noteLabel"));
  noteLabel->setWordWrap(true);
  layout->addWidget(noteLabel);
  resize(520, 560);

  runner_.SetRunWording(
      [](int solve, int solves) { return QStringLiteral("Fit: solve %1 of %2").arg(solve).arg(solves); });
  connect(fitButton, &QPushButton::clicked, this, [this] { RunHandler([this] { RunFit(); }); });
}

FitPanel::~FitPanel() = default;

QCheckBox* FitPanel::FreeBox(fit::Parameter parameter) const {
  // The parameter must be one of kParameters. For another one, find gives the end and the index
  // would lie one past the last box, which is why ShowOutcome tests membership before calling
  // this.
  const auto at = std::find(std::begin(kParameters), std::end(kParameters), parameter) - std::begin(kParameters);
  return freeBoxes_[static_cast<std::size_t>(at)];
}

QLineEdit* FitPanel::StartField(fit::Parameter parameter) const {
  const auto at = std::find(std::begin(kParameters), std::end(kParameters), parameter) - std::begin(kParameters);
  return startFields_[static_cast<std::size_t>(at)];
}

void FitPanel::SetStartModel(const fit::ModelValues& model) {
  // Only these three fields change; efficiency, scale, offset and the ticks in the "Free" column
  // keep what the user set.
  StartField(fit::Parameter::kPairingEnergy)->setText(QString::fromStdString(FormatReal(model.pairing)));
  StartField(fit::Parameter::kInteractionEnergy)->setText(QString::fromStdString(FormatReal(model.interaction)));
  StartField(fit::Parameter::kFormalPotential)->setText(QString::fromStdString(FormatReal(model.formalPotential)));
}

std::optional<fit::FitProblem> FitPanel::ProblemWithFields() {
  double starts[std::size(kParameters)]{};
  // Every field is read, fixed ones included, because a fixed value enters the model too. The
  // first text that is not a number ends the attempt before the window is asked for its problem.
  for (std::size_t i = 0; i < std::size(kParameters); ++i) {
    const std::optional<double> start = ReadFieldNumber(startFields_[i]->text().toStdString());
    if (!start) {
      ShowRefusalMessage(QStringLiteral("The start value of %1 is not a number: \"%2\"")
                             .arg(Keyword(kParameters[i]), startFields_[i]->text()));
      return std::nullopt;
    }
    starts[i] = *start;
  }
  // Position 2 is kEfficiency in kParameters. The limit holds whether it is free or fixed: 0 and
  // -1 are refused, 0.5 passes.
  if (!(starts[2] > 0)) {
    ShowRefusalMessage(QStringLiteral("efficiency takes a number above 0"));
    return std::nullopt;
  }
  if (!problemSource) return std::nullopt;
  std::optional<fit::FitProblem> problem = problemSource();
  if (!problem) return std::nullopt;
  // The positions 0 to 5 are written out here and below, so a change to the order of kParameters
  // must be made here as well, or values land in the wrong members without any error.
  problem->model.pairing = starts[0];
  problem->model.interaction = starts[1];
  problem->model.efficiency = starts[2];
  problem->model.formalPotential = starts[3];
  // The panel has one scale and one offset, so every dataset starts from the same pair.
  for (fit::FitDataset& dataset : problem->datasets) {
    dataset.signal.scale = starts[4];
    dataset.signal.offset = starts[5];
  }
  // Whatever was free in the window's problem is dropped; the ticks alone decide. With P and scale
  // ticked the list is kPairingEnergy, kScale, in the order of kParameters.
  problem->free.clear();
  for (std::size_t i = 0; i < std::size(kParameters); ++i) {
    if (freeBoxes_[i]->isChecked()) problem->free.push_back(kParameters[i]);
  }
  // Rewritten only once nothing can be refused any more, so it describes the problem returned just
  // below.
  askedFields_.clear();
  for (std::size_t i = 0; i < std::size(kParameters); ++i) {
    askedFields_.push_back({kParameters[i], freeBoxes_[i]->isChecked(), starts[i]});
  }
  return problem;
}

void FitPanel::RunFit() {
  if (Running()) return;
  std::optional<fit::FitProblem> read = ProblemWithFields();
  if (!read) return;
  // The work and the completion handler both hold the problem, so it is shared, and const because
  // neither may change what the other reads.
  auto problem = std::make_shared<const fit::FitProblem>(std::move(*read));
  auto outcome = std::make_shared<FitOutcome>();
  outcome->fields = askedFields_;
  auto refusal = std::make_shared<std::string>();
  // Disabled before the start and enabled first thing in the handler, ahead of its early returns,
  // so a cancelled or failed run also gives the fields back.
  SetFieldsEnabled(false);
  runner_.Start(
      [problem, outcome, refusal, fitFunction = fitData](ActionMonitor& monitor) {
        // A refusal by the core is kept as text and the work returns normally. The run then counts
        // as completed, which is why the handler must look at `refusal` before it uses the
        // outcome.
        try {
          outcome->result = fitFunction(*problem, monitor);
        } catch (const std::invalid_argument& e) {
          *refusal = e.what();
          return;
        }
        // The fitted signal of the first dataset over the range of its x.
        const std::vector<double>& x = problem->datasets.front().data.x;
        // The x values need not be sorted. The first dataset must exist and hold at least one x,
        // since both iterators are dereferenced below.
        const auto [left, right] = std::minmax_element(x.begin(), x.end());
        for (int i = 0; i < kCurvePoints; ++i) {
          // 201 points make 200 equal steps with both ends included: for x from 0 to 4, i = 0
          // gives 0, i = 50 gives 1 and i = 200 gives 4.
          outcome->curveX.push_back(*left + (*right - *left) * i / (kCurvePoints - 1));
        }
        fit::ExpectedCurve curve{problem->setting};
        outcome->curveY = fit::SignalAt(curve, outcome->result.best.datasetSignals.front(), outcome->result.best.model,
                                        outcome->curveX);
      },
      [this, problem, outcome, refusal](ActionOutcome ended, const QString& message) {
        SetFieldsEnabled(true);
        if (ended == ActionOutcome::kResourceFailed || ended == ActionOutcome::kFailed) ShowErrorMessage(message);
        if (ended != ActionOutcome::kCompleted) return;
        if (!refusal->empty()) {
          ShowRefusalMessage(QString::fromStdString(*refusal));
          return;
        }
        // Stored and shown before `fitted` is called, so a receiver that asks for LastOutcome gets
        // this fit and not the one before.
        last_ = std::move(*outcome);
        ShowResults(last_->result);
        if (fitted) fitted(*problem, *last_);
      });
}

void FitPanel::ShowOutcome(FitOutcome outcome) {
  for (const FitPanelField& field : outcome.fields) {
    if (std::find(std::begin(kParameters), std::end(kParameters), field.parameter) == std::end(kParameters)) continue;
    FreeBox(field.parameter)->setChecked(field.free);
    // Every digit, so that "Fit" starts again from the very same values.
    std::string start = FormatShortest(field.start);
    // The replaced separator is the one ReadFieldNumber expects: under a comma, 0.25 is put in the
    // field as "0,25".
    std::replace(start.begin(), start.end(), '.', DecimalSeparator());
    StartField(field.parameter)->setText(QString::fromStdString(start));
  }
  last_ = std::move(outcome);
  ShowResults(last_->result);
}

void FitPanel::ClearResults() {
  last_.reset();
  resultsTable->setRowCount(0);
  noteLabel->clear();
}

void FitPanel::ShowResults(const fit::FitResult& result) {
  const fit::FitMinimum& best = result.best;
  resultsTable->setRowCount(0);
  auto addRow = [this](const QString& name, const QString& value, const QString& error) {
    const int row = resultsTable->rowCount();
    resultsTable->insertRow(row);
    resultsTable->setItem(row, 0, Cell(name));
    resultsTable->setItem(row, 1, Cell(value));
    resultsTable->setItem(row, 2, Cell(error));
  };
  for (const fit::FittedParameter& parameter : best.parameters) {
    addRow(QString::fromStdString(parameter.name), Text(parameter.value), Text(parameter.standardError));
  }
  addRow(QStringLiteral("chi-square"), Text(best.chiSquare), QString());
  addRow(QStringLiteral("reduced chi-square"), Text(best.reducedChiSquare), QString());
  addRow(QStringLiteral("degrees of freedom"), QString::number(best.degreesOfFreedom), QString());
  // This row is present in either case; without a pairing test it says why and leaves the last
  // column empty.
  addRow(QStringLiteral("model test"),
         result.pairingTest ? QString::fromStdString(result.pairingTest->verdict)
                            : QStringLiteral("none (pairing_energy is not free)"),
         result.pairingTest ? QStringLiteral("p = %1").arg(Text(result.pairingTest->pValue)) : QString());
  resultsTable->resizeColumnsToContents();
  QStringList notes;
  notes << (result.errorsScaled ? QStringLiteral("Standard errors scaled by the root of the reduced chi-square "
                                                 "(the data give no uncertainty).")
                                : QStringLiteral("Standard errors from the covariance as it is (the data give u)."));
  // Each further minimum becomes one line of the note with its own parameter values; the table
  // holds the best one only.
  for (const fit::FitMinimum& other : result.others) {
    QString line = QStringLiteral("Another minimum that fits about as well: chi-square %1").arg(Text(other.chiSquare));
    for (const fit::FittedParameter& parameter : other.parameters) {
      line += QStringLiteral(", %1 %2").arg(QString::fromStdString(parameter.name), Text(parameter.value));
    }
    notes << line;
  }
  if (!best.converged) notes << QStringLiteral("The solver stopped before it converged.");
  noteLabel->setText(notes.join(QLatin1Char('\n')));
}

void FitPanel::SetFieldsEnabled(bool enabled) {
  for (QCheckBox* box : freeBoxes_) box->setEnabled(enabled);
  for (QLineEdit* field : startFields_) field->setEnabled(enabled);
  fitButton->setEnabled(enabled);
}

void FitPanel::closeEvent(QCloseEvent* event) {
  // Asks a running fit to stop. A run that ends as anything but completed leaves `last_` and the
  // table alone.
  Cancel();
  QDialog::closeEvent(event);
}

}  // namespace mvsim::ui::speciation
