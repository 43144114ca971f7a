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
  QLabel* Label4{nullptr};
  QLabel* Label5{nullptr};
  QLabel* Label6{nullptr};
  QLabel* Label7{nullptr};
  QLabel* Label8{nullptr};
  QLabel* Label9{nullptr};
  QLabel* Label10{nullptr};
  QLabel* Label11{nullptr};
  QLabel* Label12{nullptr};
  QLabel* Label13{nullptr};
  QLabel* Label14{nullptr};
  QLabel* Label15{nullptr};
  QLabel* Label1{nullptr};
  QLabel* Label2{nullptr};
  StringGrid* StringGrid1{nullptr};
  QPushButton* Button1{nullptr};
  SpinEdit* SpinEdit1{nullptr};
  QPushButton* Button2{nullptr};
  StringGrid* StringGrid2{nullptr};
  QLineEdit* Edit3{nullptr};
  SpinEdit* SpinEdit2{nullptr};
  QLineEdit* Edit4{nullptr};
  SpinEdit* SpinEdit3{nullptr};
  QLineEdit* Edit5{nullptr};
  QLineEdit* Edit6{nullptr};
  QLineEdit* Edit7{nullptr};
  StringGrid* StringGrid3{nullptr};
  QPushButton* Button3{nullptr};
  QPushButton* Button4{nullptr};
  SpinEdit* SpinEdit4{nullptr};

 private:
  void ConnectAction(QPushButton* button, void (TForm1::*handler)());

  SimulationState& state_;
  TForm2* notes_{nullptr};
  TForm3* monteCarlo_{nullptr};
};

}  // namespace mvsim::ui
