// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the speciation window: where a picture goes and at what resolution, where its
// data go, which measured data to import, and where its project is saved and opened from. The
// window uses these unless a test puts stand-ins in their place.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace mvsim::ui::speciation {

// Where to write a picture, and at what resolution (PNG only).
struct PictureChoice {
  QString fileName;
  bool pdf{false};
  int dotsPerInch{300};
};

// A PNG or PDF file name (the suffix added when missing) and, for a PNG, the resolution; nothing
// when the user cancels.
std::optional<PictureChoice> AskForPicture(QWidget* parent);
// A CSV file name (the suffix added when missing); the empty text when the user cancels.
QString AskForDataFile(QWidget* parent);
// A measured data file to read (CSV); the empty text when the user cancels.
QString AskForMeasuredDataFile(QWidget* parent);
// Where to save the window's project (the suffix .json added when missing), and which project to
// open; the empty text when the user cancels.
QString AskForProjectToSave(QWidget* parent);
QString AskForProjectToOpen(QWidget* parent);

}  // namespace mvsim::ui::speciation
