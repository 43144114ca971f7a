// SPDX-License-Identifier: GPL-3.0-or-later
// The faces the windows ask for, and what stands in for them where they are not installed.
#pragma once

#include <QColor>
#include <QFont>

namespace mvsim::ui {

// The windows ask for "ＭＳ Ｐゴシック" (MS PGothic) and "Times New Roman". Where those faces do not
// exist, IPAPGothic (proportional, like MS PGothic) and Liberation Serif (metric-compatible with
// Times New Roman) stand in. Call once, after the application object exists.
void InstallFontSubstitutions();

// The font of all three windows: MS PGothic, 12 pixels high at 96 dpi (9 points).
QFont WindowFont();
// The window font at another height in pixels at 96 dpi (the notes are 15 pixels high).
QFont WindowFont(int pixelsAt96Dpi);
// The numbered steps "(1)", "(2)", "(3)" of the main window: bold Times New Roman, 15 pixels high.
QFont StepFont();
inline const QColor kStepColour{0, 0, 255};

}  // namespace mvsim::ui
