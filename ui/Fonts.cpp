// Font faces and their stand-ins.
#include "ui/Fonts.h"

#include <QString>

namespace mvsim::ui {
namespace {

const QString kFormFace = QStringLiteral("ＭＳ Ｐゴシック");
const QString kFormFaceLatin = QStringLiteral("MS PGothic");
const QString kStepFace = QStringLiteral("Times New Roman");

// Heights are given in pixels at 96 dpi; as points they follow the screen's resolution.
double PointsFor(int pixelsAt96Dpi) { return pixelsAt96Dpi * 72.0 / 96.0; }

}  // namespace

void InstallFontSubstitutions() {
  QFont::insertSubstitution(kFormFace, QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(kFormFaceLatin, QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(kStepFace, QStringLiteral("Liberation Serif"));
}

QFont FormFont() { return FormFont(12); }

QFont FormFont(int pixelsAt96Dpi) {
  QFont font(kFormFace);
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
