// SPDX-License-Identifier: GPL-3.0-or-later
// The titration tab's "Invert..." panel: one measured value of the chart's row (and its standard
// uncertainty, 0 when not given) back to the charge. It gives every TN_Rad in 0 .. V x B where the
// curve of the titration shown takes the value, each with the TN_Rad interval that value +- u gives:
// a share that rises and falls again meets most values twice, once on each side of its maximum. A
// value the curve never reaches is said so, with the largest (or smallest) value it does reach.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "core/fit/Inversion.h"
#include "ui/speciation/FitSetup.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mvsim::ui::speciation {

class InvertPanel : public QDialog {
  Q_OBJECT

 public:
  explicit InvertPanel(QWidget* parent = nullptr);

  // The curve and row of the titration shown; nothing after a refusal the window has shown.
  std::function<std::optional<FitSetup>()> setupSource;

  // "Invert": reads the two fields and answers in the panel; a refusal goes to the refusal box.
  void Invert();
  // The answer of the last inversion; nothing before the first or after a refused one.
  const std::optional<fit::Inversion>& LastInversion() const { return last_; }

  QLineEdit* valueField{nullptr};
  QLineEdit* uncertaintyField{nullptr};
  QPushButton* invertButton{nullptr};
  QLabel* answerLabel{nullptr};

 private:
  std::optional<fit::Inversion> last_;
};

// The answer as the panel shows it, e.g.
//   The curve takes 20 at 2 values of TN_Rad:
//   TN_Rad 0,291 (0,275 .. 0,308)
//   TN_Rad 3,12 (3,09 .. 3,15)
// or: The value 80 cannot be reached: the largest reachable value is 50, at TN_Rad 1.
QString InversionAnswer(const fit::Inversion& inversion, double value, double uncertainty);

}  // namespace mvsim::ui::speciation
