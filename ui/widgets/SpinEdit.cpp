// SPDX-License-Identifier: GPL-3.0-or-later
// The spin field of the main window.
#include "ui/widgets/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include "core/NumberText.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {
namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
constexpr int kArrowWidth = 16;

std::optional<std::int32_t> IntegerIn(const QString& text) {
  try {
    return ParseInteger(text.toStdString());
  } catch (const ConversionError&) {
    return std::nullopt;
  }
}

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setAutoRepeatDelay(kRepeatDelayMs);
  button->setAutoRepeatInterval(kRepeatIntervalMs);
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::ArrowCursor);
  button->setAccessibleName(name);
  return button;
}

}  // namespace

SpinEdit::SpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, QWidget* parent)
    : QLineEdit(QString::fromStdString(FormatInteger(value)), parent),
      minValue_(minValue),
      maxValue_(maxValue),
      upButton_(MakeArrow(this, Qt::UpArrow, tr("Increase"))),
      downButton_(MakeArrow(this, Qt::DownArrow, tr("Decrease"))) {
  // Typing is filtered key by key; an input method would bypass that.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setTextMargins(0, 0, Scaled(kArrowWidth), 0);
  // Pressing an arrow steps at once and again at every repeat; like a click into the field it
  // takes the focus there first.
  connect(upButton_, &QToolButton::pressed, this, [this] {
    setFocus(Qt::MouseFocusReason);
    StepBy(1);
  });
  connect(downButton_, &QToolButton::pressed, this, [this] {
    setFocus(Qt::MouseFocusReason);
    StepBy(-1);
  });
  connect(this, &QLineEdit::textChanged, this, &SpinEdit::Changed);
}

std::int32_t SpinEdit::Value() const { return IntegerIn(text()).value_or(minValue_); }

void SpinEdit::StepBy(int steps) {
  const std::int64_t stepped =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(Value()) + steps, minValue_, maxValue_);
  setText(QString::fromStdString(FormatInteger(stepped)));
}

bool SpinEdit::AcceptsTyped(const QKeyEvent& event) const {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return false;
  const QString typed = event.text();
  const QChar separator = QLatin1Char(DecimalSeparator());
  return std::all_of(typed.begin(), typed.end(), [separator](QChar c) {
    const char16_t code = c.unicode();
    const bool control = code < 0x20 || code == 0x7f;
    return control || (code >= u'0' && code <= u'9') || code == u'+' || code == u'-' || c == separator;
  });
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    StepBy(event->key() == Qt::Key_Up ? 1 : -1);
    event->accept();
    return;
  }
  if (!AcceptsTyped(*event)) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Only leaving for another control of the same window corrects the value; a button of the main
  // window therefore always sees values in range, while switching to another window keeps the text.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  ClampToRange();
}

void SpinEdit::ClampToRange() {
  // A text that is not an integer stays as typed: it already reads as the minimum.
  const std::optional<std::int32_t> value = IntegerIn(text());
  if (!value) return;
  const std::int32_t clamped = std::clamp(*value, minValue_, maxValue_);
  if (clamped != *value) setText(QString::fromStdString(FormatInteger(clamped)));
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int width = Scaled(kArrowWidth);
  const int inset = 1;
  const int height = this->height() - 2 * inset;
  const int upHeight = height / 2;
  upButton_->setGeometry(this->width() - width - inset, inset, width, upHeight);
  downButton_->setGeometry(this->width() - width - inset, inset + upHeight, width, height - upHeight);
}

}  // namespace mvsim::ui
