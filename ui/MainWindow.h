// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow: the main window, where the user sets up a simulation and runs its three stages —
// "(1)" reduce vacant sites at random, "(2)" analyse the result, "(3)" apply the Monte Carlo method.
// The window is the parameters' form and the buttons that ask the document (ProgramDocument.h) to
// run an action; its grids and result fields follow the document.
#pragma once

#include <QStringList>
#include <QWidget>

#include "core/LongAction.h"
#include "core/SimulationState.h"
#include "ui/ProgramDocument.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mvsim::ui {

class SpinEdit;
class StringGrid;
class NotesWindow;
class MonteCarloWindow;
class SpeciationWindow;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(ProgramDocument& document, QWidget* parent = nullptr);

  // The notes window and the Monte Carlo window, created after this one, which notesButton and
  // ShowMonteCarloWindow open.
  void SetSecondaryWindows(NotesWindow* notes, MonteCarloWindow* monteCarlo);
  // The speciation window, which speciationButton opens.
  void SetSpeciationWindow(SpeciationWindow* speciation);

  // The parameters as the fields read at this moment; never cached between actions.
  SimulationParameters ReadParameters() const;

  // The Monte Carlo window with the last series, as a finished series shows it.
  void ShowMonteCarloWindow();

  // The reduction, the analysis and the series run on the document's worker thread (see
  // ActionRunner.h); while one runs, the fields and buttons here are disabled.
  bool ActionRunning() const { return document_.Busy(); }
  ActionRunner& Runner() { return document_.Runner(); }

  // Event handlers. Each action reads the parameters when it starts and calls one core operation.
  void OnUnitsOrBranchesChanged();
  void OnReduceClicked();
  void OnAnalyzeClicked();
  void OnNotesClicked();
  void OnMonteCarloClicked();
  void OnSpeciationClicked();

  // Controls, in creation order.
  QLabel* electronsLabel{nullptr};
  QLabel* moleculesLabel{nullptr};
  QLabel* unitsLabel{nullptr};
  QLabel* branchesLabel{nullptr};
  QLabel* totalUnitsLabel{nullptr};
  QLabel* totalUnitsSymbolLabel{nullptr};
  QLabel* electronsSymbolLabel{nullptr};
  QLabel* expectedLabel{nullptr};
  QLabel* reducedLabel{nullptr};
  QLabel* reducedPerMoleculeLabel{nullptr};
  QLabel* reduceStepLabel{nullptr};
  QLabel* analyzeStepLabel{nullptr};
  QLabel* samplingPointsLabel{nullptr};
  QLabel* monteCarloStepLabel{nullptr};
  StringGrid* siteGrid{nullptr};
  QPushButton* reduceButton{nullptr};
  SpinEdit* moleculesField{nullptr};
  QPushButton* analyzeButton{nullptr};
  StringGrid* speciesGrid{nullptr};
  QLineEdit* electronsField{nullptr};
  SpinEdit* unitsField{nullptr};
  QLineEdit* totalUnitsField{nullptr};
  SpinEdit* branchesField{nullptr};
  QLineEdit* expectedField{nullptr};
  QLineEdit* reducedField{nullptr};
  QLineEdit* reducedPerMoleculeField{nullptr};
  StringGrid* branchSpeciesGrid{nullptr};
  QPushButton* notesButton{nullptr};
  QPushButton* monteCarloButton{nullptr};
  SpinEdit* samplingPointsField{nullptr};
  // Not one of the window's original controls: it sits in the free room under the branch species
  // grid and comes last in the tab order, so that every other control keeps its place.
  QPushButton* speciationButton{nullptr};

 protected:
  // Closing while an action runs stops the action first; the window closes once it has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  // On a screen too small for the window: `surface`, which holds the controls, scrolls inside it.
  void ScrollSurface(QWidget* surface);
  void ConnectAction(QPushButton* button, void (MainWindow::*handler)());
  // What the window does as the document's action starts and ends: holds and lets go of its
  // controls, shows the refusal and the error, and puts the result fields back when the core put
  // the state back.
  void FollowDocument();
  // The result fields the running reduction has told; the others keep their texts.
  void ShowResultFields(const ReductionTexts& told);
  void SetActionRunning(bool running);

  ProgramDocument& document_;
  SimulationState& state_;
  NotesWindow* notes_{nullptr};
  MonteCarloWindow* monteCarlo_{nullptr};
  SpeciationWindow* speciation_{nullptr};
  QWidget* focusBeforeAction_{nullptr};
  // The result fields as they were when the action started.
  QStringList resultsBefore_;
  bool closeWhenStopped_{false};
};

}  // namespace mvsim::ui
