// SPDX-License-Identifier: GPL-3.0-or-later
// The titration tab's "Model" panel: the regime, with the command line's words (none, molecule,
// population, electrode), and its parameters as texts in the program's decimal separator: the pairing
// energy P and the interaction energy J in kJ/mol, the temperature T in K, and at the electrode the
// formal potential E0 of one unit and the range of the electrode's potential E in volts, which then
// replaces TN_Rad on the x axis. Only the fields the regime uses are enabled; they are read when the
// titration is drawn (ModelTitration.h).
#pragma once

#include <QGroupBox>

#include "core/sweep/ModelSettings.h"

class QComboBox;
class QLineEdit;

namespace mvsim::ui::speciation {

class ModelPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit ModelPanel(QWidget* parent = nullptr);

  // The regime chosen and the texts of the parameters it uses.
  sweep::ModelSettings Settings() const;
  void ChooseRegime(models::Regime regime);
  models::Regime ChosenRegime() const;
  // Enables the fields the regime uses, or holds every field while a titration is computed.
  void SetFieldsEnabled(bool enabled);

  QComboBox* regimeChooser{nullptr};
  QLineEdit* pairingField{nullptr};
  QLineEdit* interactionField{nullptr};
  QLineEdit* temperatureField{nullptr};
  QLineEdit* formalPotentialField{nullptr};
  QLineEdit* potentialFromField{nullptr};
  QLineEdit* potentialToField{nullptr};

 signals:
  // Any field or the regime changed.
  void Changed();
  // The regime changed: the x axis may have changed with it.
  void RegimeChanged(models::Regime regime);

 private:
  bool enabled_{true};
};

}  // namespace mvsim::ui::speciation
