// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of the energy model.
#include "ui/speciation/ModelPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string_view>

#include "core/NumberText.h"
#include "core/models/EnergyModel.h"
#include "core/sweep/ModelTitration.h"

namespace mvsim::ui::speciation {
namespace {

// The regimes in the chooser's order, each with the command line's word and what it means.
struct RegimeEntry {
  models::Regime regime;
  const char* meaning;
};
// A regime needs an entry here to be chosen at all, by the user or through ChooseRegime. The order
// can be changed freely, since each item carries its regime as data; the first entry is the one
// chosen at the start.
constexpr RegimeEntry kRegimes[] = {
    {models::Regime::kNone, "as placed"},
    {models::Regime::kMolecule, "within each molecule"},
    {models::Regime::kPopulation, "between the molecules"},
    {models::Regime::kElectrode, "with an electrode at E"},
};

// Written by the window itself, so with the user's decimal separator.
QString NumberText(long double value) { return QString::fromStdString(FormatReal(value)); }

QLineEdit* MakeField(QWidget* parent, const char* name, const QString& text) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromUtf8(name));
  field->setMaximumWidth(80);
  return field;
}

}  // namespace

ModelPanel::ModelPanel(QWidget* parent) : QGroupBox(QStringLiteral("Model"), parent) {
  setObjectName(QStringLiteral("modelPanel"));
  regimeChooser = new QComboBox(this);
  regimeChooser->setObjectName(QStringLiteral("regimeChooser"));
  for (const RegimeEntry& entry : kRegimes) {
    // The regime goes in as the item's data, which ChosenRegime and ChooseRegime use in place of
    // the item's position.
    regimeChooser->addItem(
        QStringLiteral("%1: %2").arg(QString::fromUtf8(std::string_view{models::RegimeKeyword(entry.regime)}),
                                     QString::fromUtf8(entry.meaning)),
        static_cast<int>(entry.regime));
  }
  pairingField = MakeField(this, "pairingField", NumberText(0));
  interactionField = MakeField(this, "interactionField", NumberText(0));
  temperatureField =
      MakeField(this, "temperatureField", NumberText(static_cast<long double>(models::kRoomTemperature)));
  formalPotentialField = MakeField(this, "formalPotentialField", NumberText(0));
  potentialFromField = MakeField(this, "potentialFromField", NumberText(-0.25L));
  potentialToField = MakeField(this, "potentialToField", NumberText(0.25L));

  // Two rows, so that the panel is no wider than the fields above it: the regime and its energies,
  // then what only the electrode uses. The labels are short; each field's tip names it in full.
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(6, 2, 6, 2);
  rows->setSpacing(2);
  QHBoxLayout* row = nullptr;
  // Captures `row` by reference and fills whichever row it points to at the call, so `row` must be
  // set before the first use and again for the second row.
  auto add = [&](const QString& caption, QWidget* field, const char* name) {
    auto* label = new QLabel(caption, this);
    // With a buddy, the letter after & in the caption moves the focus to the field; these letters
    // must differ from each other to stay unambiguous.
    label->setBuddy(field);
    if (name != nullptr) field->setToolTip(QString::fromUtf8(name));
    row->addWidget(label);
    row->addWidget(field);
  };
  row = new QHBoxLayout;
  add(QStringLiteral("E&quilibrium:"), regimeChooser, nullptr);
  add(QStringLiteral("Pa&iring P (kJ/mol):"), pairingField, sweep::kPairingName);
  add(QStringLiteral("Interaction &J (kJ/mol):"), interactionField, sweep::kInteractionName);
  add(QStringLiteral("T (K):"), temperatureField, sweep::kTemperatureName);
  row->addStretch(1);
  rows->addLayout(row);
  row = new QHBoxLayout;
  add(QStringLiteral("Electrode: E&0 (V):"), formalPotentialField, sweep::kFormalPotentialName);
  add(QStringLiteral("E fro&m (V):"), potentialFromField, sweep::kPotentialFromName);
  add(QStringLiteral("to (V):"), potentialToField, sweep::kPotentialToName);
  row->addStretch(1);
  rows->addLayout(row);

  // Connected after the items are added: adding the first one changes the current index, and would
  // otherwise send both signals from the constructor.
  connect(regimeChooser, &QComboBox::currentIndexChanged, this, [this] {
    // Passes on the last state set, so that a regime chosen by code while the panel is held does
    // not unlock the fields. Done before the signals, so that their receivers find the fields
    // already matching the regime.
    SetFieldsEnabled(enabled_);
    emit RegimeChanged(ChosenRegime());
    emit Changed();
  });
  for (QLineEdit* field :
       {pairingField, interactionField, temperatureField, formalPotentialField, potentialFromField, potentialToField}) {
    // textChanged, unlike textEdited, also reports texts set by code, so filling the fields from
    // the program counts as a change too.
    connect(field, &QLineEdit::textChanged, this, &ModelPanel::Changed);
  }
  // No regime change has reached the connection above yet, so the fields are matched to the first
  // regime here.
  SetFieldsEnabled(true);
}

models::Regime ModelPanel::ChosenRegime() const {
  return static_cast<models::Regime>(regimeChooser->currentData().toInt());
}

void ModelPanel::ChooseRegime(models::Regime regime) {
  regimeChooser->setCurrentIndex(regimeChooser->findData(static_cast<int>(regime)));
}

// Hands on the texts unchecked; sweep::ReadModel reads them later. Fields the regime does not use
// keep the defaults of ModelSettings, so that text left in a disabled field cannot make two
// otherwise equal settings differ.
sweep::ModelSettings ModelPanel::Settings() const {
  sweep::ModelSettings settings;
  settings.regime = ChosenRegime();
  if (!settings.UsesEnergies()) return settings;
  settings.pairing = pairingField->text().toStdString();
  settings.interaction = interactionField->text().toStdString();
  settings.temperature = temperatureField->text().toStdString();
  // Reached only by regimes that use the energies, so the potential fields are always filled
  // together with P, J and T.
  if (settings.OverPotential()) {
    settings.formalPotential = formalPotentialField->text().toStdString();
    settings.potentialFrom = potentialFromField->text().toStdString();
    settings.potentialTo = potentialToField->text().toStdString();
  }
  return settings;
}

void ModelPanel::SetFieldsEnabled(bool enabled) {
  // Kept for the regime connection, which calls this again with the same value.
  enabled_ = enabled;
  // Made only to ask which fields the regime uses, so that enabling follows the same two tests as
  // Settings().
  sweep::ModelSettings uses;
  uses.regime = ChosenRegime();
  // Does not depend on the regime: under one that uses no field, the chooser is the only way to
  // another.
  regimeChooser->setEnabled(enabled);
  for (QLineEdit* field : {pairingField, interactionField, temperatureField}) {
    field->setEnabled(enabled && uses.UsesEnergies());
  }
  for (QLineEdit* field : {formalPotentialField, potentialFromField, potentialToField}) {
    field->setEnabled(enabled && uses.OverPotential());
  }
}

}  // namespace mvsim::ui::speciation
