// SPDX-License-Identifier: GPL-3.0-or-later
// Font faces and their stand-ins.
#include "ui/widgets/Fonts.h"

#include <QString>

namespace mvsim::ui {
namespace {

const QString kWindowFace = QStringLiteral("ＭＳ Ｐゴシック");
const QString kWindowFaceLatin = QStringLiteral("MS PGothic");
const QString kStepFace = QStringLiteral("Times New Roman");

// Heights are given in pixels at 96 dpi; as points they follow the screen's resolution.
double PointsFor(int pixelsAt96Dpi) { return pixelsAt96Dpi * 72.0 / 96.0; }

}  // namespace

void InstallFontSubstitutions() {
  QFont::insertSubstitution(kWindowFace, QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(kWindowFaceLatin, QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(kStepFace, QStringLiteral("Liberation Serif"));
}

QFont WindowFont() { return WindowFont(12); }

QFont WindowFont(int pixelsAt96Dpi) {
  QFont font(kWindowFace);
  font.setPointSizeF(PointsFor(pixelsAt96Dpi));
  return font;
}

QFont StepFont() {
  QFont font(kStepFace);
  font.setPointSizeF(PointsFor(15));
  font.setBold(true);
  return font;
}

}  // namespace mvsim::ui
