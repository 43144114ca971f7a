// TForm1: the main window, where the user sets up a simulation and runs its three stages —
// "(1)" reduce vacant sites at random, "(2)" analyse the result, "(3)" apply the Monte Carlo method.
#pragma once

#include <QWidget>

#include "core/SimulationState.h"
#include "core/SimulationView.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mvsim::ui {

class SpinEdit;
class StringGrid;
class TForm2;
class TForm3;

// The contact shown in the main window's caption and in the notes.
inline constexpr const char* kContactEmail = "mvsim@example.org";

class TForm1 : public QWidget, public SimulationView {
  Q_OBJECT

 public:
  explicit TForm1(SimulationState& state, QWidget* parent = nullptr);

  // The notes window and the Monte Carlo window, created after this one.
  void SetSecondaryWindows(TForm2* notes, TForm3* monteCarlo);

  // The parameters as the fields read at this moment; never cached between actions.
  SimulationParameters ReadParameters() const;

  // SimulationView: the result fields, the refusal box and the Monte Carlo window.
  void ShowExpected(const std::string& expected) override;
  void ShowReductionResult(const std::string& after, const std::string& perMolecule) override;
  void ShowRefusal(const std::string& message) override;
  void ShowMonteCarloWindow() override;

  // Event handlers. Each action reads the parameters when it starts and calls one core operation.
  void SpinEdit2Change();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // Controls, in creation order.
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label1;
  QLabel* Label2;
  StringGrid* StringGrid1;
  QPushButton* Button1;
  SpinEdit* SpinEdit1;
  QPushButton* Button2;
  StringGrid* StringGrid2;
  QLineEdit* Edit3;
  SpinEdit* SpinEdit2;
  QLineEdit* Edit4;
  SpinEdit* SpinEdit3;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  StringGrid* StringGrid3;
  QPushButton* Button3;
  QPushButton* Button4;
  SpinEdit* SpinEdit4;

 private:
  void ConnectAction(QPushButton* button, void (TForm1::*handler)());

  SimulationState& state_;
  TForm2* notes_{nullptr};
  TForm3* monteCarlo_{nullptr};
};

}  // namespace mvsim::ui
