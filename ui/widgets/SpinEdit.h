// SPDX-License-Identifier: GPL-3.0-or-later
// SpinEdit: the integer field with up and down arrows that holds N, B, V and M in the main window.
//
// Unlike QSpinBox it never hides what the user typed: the text stays as typed, and the value is read
// from it when an action starts. A text that is not an integer reads as the minimum; reading never
// clamps, so "5" in the molecules field reads as 5 until the field is left.
#pragma once

#include <QLineEdit>

#include <cstdint>

class QToolButton;

namespace mvsim::ui {

class SpinEdit : public QLineEdit {
  Q_OBJECT

 public:
  SpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, QWidget* parent = nullptr);

  std::int32_t MinValue() const { return minValue_; }
  std::int32_t MaxValue() const { return maxValue_; }

  // The text parsed as an integer at this moment, or the minimum when it is not one. Never clamped.
  std::int32_t Value() const;

  // One step of an arrow: the value as read, plus `steps`, clamped into the range, as the new text.
  void StepBy(int steps);

  // The arrow buttons; holding one repeats the step after 400 ms, then every 100 ms.
  QToolButton* UpButton() const { return upButton_; }
  QToolButton* DownButton() const { return downButton_; }

 signals:
  // Every change of the text once the field exists: a keystroke, a paste, an arrow step, or the
  // correction when the field is left.
  void Changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ClampToRange();
  bool AcceptsTyped(const QKeyEvent& event) const;

  std::int32_t minValue_;
  std::int32_t maxValue_;
  QToolButton* upButton_;
  QToolButton* downButton_;
};

}  // namespace mvsim::ui
