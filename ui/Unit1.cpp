// The main window.
#include "ui/Unit1.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "ui/ErrorReporting.h"
#include "ui/Fonts.h"
#include "ui/Placement.h"
#include "ui/SpinEdit.h"
#include "ui/StringGrid.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace mvsim::ui {
namespace {

// The field colours set the fields apart: yellow for the TN_Rad input, aqua for the read-only
// product, white for the three result fields.
const QColor kYellow{255, 255, 0};
const QColor kAqua{0, 255, 255};
const QColor kWhite{255, 255, 255};

// Which way a label grows when the stand-in face needs more room than the label's place: a label
// beside a field keeps its right end next to the field.
enum class Grow { Left, Right };

// Places the label first, then measures its text in the font it really has and enlarges the place
// where the text does not fit. A place is never shrunk, so the coordinates given are minimum
// sizes. A font has to come in through the argument, because one set afterwards would not be
// measured.
QLabel* MakeLabel(QWidget* parent, const char* text, Grow grow, int left, int top, int width, int height,
                  const QFont* font = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  if (font != nullptr) label->setFont(*font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, left, top, width, height);
  const QFontMetrics metrics = label->fontMetrics();
  QRect place = label->geometry();
  // One pixel more than the text's advance, so a label exactly as wide as its text still counts as
  // too narrow and gets a spare pixel.
  const int needed = metrics.horizontalAdvance(label->text()) + 1;
  if (needed > place.width()) {
    if (grow == Grow::Left) {
      // QRect::right() is left + width - 1, hence the + 1. A place at 45 of width 237 has its
      // right at 281; text needing 250 moves the left to 32, and the width becomes 281 - 32 + 1 =
      // 250 with the right edge unmoved.
      place.setLeft(place.right() + 1 - needed);
    } else {
      place.setWidth(needed);
    }
  }
  // The height grows downwards from a fixed top, so a tall face is not cut off but can reach
  // towards the row below.
  place.setHeight(std::max(place.height(), metrics.height()));
  label->setGeometry(place);
  return label;
}

// "(1)", "(2)" and "(3)": the steps the window numbers for the user.
QLabel* MakeStepLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
  const QFont font = StepFont();
  QLabel* label = MakeLabel(parent, text, Grow::Right, left, top, width, height, &font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, kStepColour);
  label->setPalette(colours);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top, int width, int height) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  // Auto-default matters inside a dialog, where Enter would press the button; turning it off keeps
  // that from happening whatever the parent is.
  button->setAutoDefault(false);
  Place(button, left, top, width, height);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* text, const QColor& colour, int left, int top, int width,
                    int height) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  QPalette colours = edit->palette();
  // Base is the palette role a line edit paints behind its text, so only the background changes
  // and the text colour stays that of the platform.
  colours.setColor(QPalette::Base, colour);
  edit->setPalette(colours);
  Place(edit, left, top, width, height);
  return edit;
}

SpinEdit* MakeSpinEdit(QWidget* parent, std::int32_t minValue, std::int32_t maxValue, std::int32_t value,
                       int left, int top, int width, int height) {
  auto* spin = new SpinEdit(minValue, maxValue, value, parent);
  Place(spin, left, top, width, height);
  return spin;
}

StringGrid* MakeGrid(QWidget* parent, const CellTable& table, const StringGrid::Shape& shape, const char* name,
                     int left, int top, int width, int height) {
  auto* grid = new StringGrid(table, shape, parent);
  // A grid has no label beside it to serve as its buddy, so its name for screen readers is given
  // here.
  grid->setAccessibleName(QString::fromUtf8(name));
  Place(grid, left, top, width, height);
  return grid;
}

// Text crosses between Qt and the core as UTF-8 in both directions, so characters outside ASCII
// survive the round trip.
QString FromCore(const std::string& text) { return QString::fromUtf8(text); }
std::string ToCore(const QString& text) { return text.toStdString(); }

}  // namespace

// Builds the form in an order that matters: the widgets first, then buddies and tab order, which
// need them to exist, and the signals last. The widgets are children of the form, and Qt deletes
// them with it.
TForm1::TForm1(SimulationState& state, QWidget* parent) : QWidget(parent), state_(state) {
  SetUpForm(this,
            QStringLiteral("Random Assignment of Reduced Sites to Simulate the Population of each "
                           "Species Based on the Statistical Law (%1)")
                .arg(QString::fromUtf8(kContactEmail)),
            QRect(32, 24, 1082, 915), WindowRole::Main);

  // Labels left of the fields grow left, away from the fields that start at 294; Label9 and
  // Label10 stand right of fields that end at 391, so they grow right.
  Label4 = MakeLabel(this, "the net number of reduced site per molecule =", Grow::Left, 45, 150, 237, 12);
  Label5 = MakeLabel(this, "no. of molecules used in simulation =", Grow::Left, 96, 15, 190, 12);
  Label6 = MakeLabel(this, "no. of viologen units per each branch =", Grow::Left, 86, 79, 199, 12);
  Label7 = MakeLabel(this, "no. of branches at the molecule =", Grow::Left, 112, 47, 171, 12);
  Label8 = MakeLabel(this, "the total number of viologens per molecule =", Grow::Left, 58, 118, 229, 12);
  Label9 = MakeLabel(this, "(=TN_MV)", Grow::Right, 396, 118, 50, 12);
  Label10 = MakeLabel(this, "(=TN_Rad)", Grow::Right, 396, 151, 53, 12);
  Label11 = MakeLabel(this, "no. of expected reduced sites with this case =", Grow::Left, 45, 233, 237, 12);
  Label12 = MakeLabel(this, "no. of reduced sites after the assignment =", Grow::Left, 61, 258, 221, 12);
  Label13 = MakeLabel(this, "the net number of reduced site per molecule =", Grow::Left, 42, 284, 237, 12);
  Label14 = MakeStepLabel(this, "(1) Set up the Above Values and Press this Button!", 83, 175, 333, 17);
  Label15 = MakeStepLabel(this, "(2) Press this Button next to Analyze the Results!", 77, 628, 325, 17);
  Label1 = MakeLabel(this, "# of Sampling Points", Grow::Right, 773, 849, 106, 12);
  Label2 = MakeStepLabel(this, "(3)", 485, 850, 18, 17);

  StringGrid1 = MakeGrid(this, state_.SiteTable, {.fixedRows = 1, .fixedColumns = 1, .defaultColumnWidth = 40,
                                                  .rowHeight = 14, .columnWidths = {}},
                         "Site table", 474, 0, 591, 841);
  Button1 = MakeButton(this, "reduce vacant sites in a random fashion", 96, 192, 250, 20);
  SpinEdit1 = MakeSpinEdit(this, kMinMolecules, kMaxMolecules, 10000, 294, 13, 97, 24);
  Button2 = MakeButton(this, "Analyze the Results", 141, 645, 161, 20);
  StringGrid2 = MakeGrid(this, state_.SpeciesTable, {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64,
                                                     .rowHeight = 14, .columnWidths = {225, 89, 98}},
                         "Species table", 16, 320, 441, 305);
  // The default TN_Rad is a real number like any other: written with the user's decimal separator, so
  // that the field reads the program's own default ("2,2" under a comma locale).
  Edit3 = MakeEdit(this, FormatReal(kDefaultElectronsPerMolecule).c_str(), kYellow, 294, 147, 97, 23);
  SpinEdit2 = MakeSpinEdit(this, kMinUnits, kMaxUnits, 2, 294, 77, 97, 24);
  // Has to equal the product of the starting values of SpinEdit2 and SpinEdit3, here 2 x 2,
  // because no signal is connected yet to compute it. Changing either starting value means
  // changing this text too.
  Edit4 = MakeEdit(this, "4", kAqua, 294, 115, 97, 23);
  Edit4->setReadOnly(true);
  SpinEdit3 = MakeSpinEdit(this, kMinBranches, kMaxBranches, 2, 294, 45, 97, 24);
  // This field and the next two only display results: ReadParameters does not read them, so their
  // text has no effect on a run.
  Edit5 = MakeEdit(this, "", kWhite, 294, 230, 97, 23);
  Edit6 = MakeEdit(this, "", kWhite, 294, 256, 97, 23);
  Edit7 = MakeEdit(this, "", kWhite, 294, 282, 97, 23);
  StringGrid3 = MakeGrid(this, state_.BranchSpeciesTable,
                         {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64, .rowHeight = 16,
                          .columnWidths = {227, 89, 98}},
                         "Branch species table", 24, 683, 441, 158);
  Button3 = MakeButton(this, "Information for Users", 902, 850, 142, 20);
  Button4 = MakeButton(this, "Apply the Monte Carlo Method", 507, 850, 206, 20);
  SpinEdit4 = MakeSpinEdit(this, kMinSamplingPoints, kMaxSamplingPoints, 3, 712, 846, 58, 24);

  // A screen reader names each field by the label beside it.
  Label4->setBuddy(Edit3);
  Label5->setBuddy(SpinEdit1);
  Label6->setBuddy(SpinEdit2);
  Label7->setBuddy(SpinEdit3);
  Label8->setBuddy(Edit4);
  Label11->setBuddy(Edit5);
  Label12->setBuddy(Edit6);
  Label13->setBuddy(Edit7);
  Label1->setBuddy(SpinEdit4);

  QWidget* const tabOrder[] = {StringGrid1, Button1, SpinEdit1, Button2, StringGrid2, Edit3,
                               SpinEdit2,   Edit4,   SpinEdit3, Edit5,   Edit6,       Edit7,
                               StringGrid3, Button3, Button4,   SpinEdit4};
  // Each call links one neighbouring pair, so the pairs must run from first to last; 16 widgets
  // give 15 links, which is why the index starts at 1.
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  // Connected only now: building the window does not count as a change of B or V, so Edit4 keeps
  // its own first text.
  connect(SpinEdit2, &SpinEdit::Changed, this, [this] { RunHandler([this] { SpinEdit2Change(); }); });
  // Both factors share one handler, since a change of either alters the product in Edit4.
  connect(SpinEdit3, &SpinEdit::Changed, this, [this] { RunHandler([this] { SpinEdit2Change(); }); });
  ConnectAction(Button1, &TForm1::Button1Click);
  ConnectAction(Button2, &TForm1::Button2Click);
  ConnectAction(Button3, &TForm1::Button3Click);
  ConnectAction(Button4, &TForm1::Button4Click);

  StringGrid1->setFocus();
}

// The handler is kept as a member pointer and called on this form inside RunAction, which also
// receives StringGrid::RefreshAll; the button handlers therefore contain no grid refresh of their
// own. With the form as context object, Qt drops the connection when the form is destroyed.
void TForm1::ConnectAction(QPushButton* button, void (TForm1::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { RunAction([this, handler] { (this->*handler)(); }, &StringGrid::RefreshAll); });
}

// Until this has been called with real windows, the notes button and ShowMonteCarloWindow do
// nothing, as both return on a null pointer.
void TForm1::SetSecondaryWindows(TForm2* notes, TForm3* monteCarlo) {
  notes_ = notes;
  monteCarlo_ = monteCarlo;
}

// SpinEdit3 holds the branches and SpinEdit2 the units, against their numbering. TN_MV is taken
// from Edit4's text rather than multiplied again, so it relies on SpinEdit2Change having kept that
// text current. Both TN values go on as unparsed text.
SimulationParameters TForm1::ReadParameters() const {
  SimulationParameters parameters;
  parameters.MoleculeCount = SpinEdit1->Value();
  parameters.BranchCount = SpinEdit3->Value();
  parameters.UnitsPerBranch = SpinEdit2->Value();
  parameters.TN_MV = ToCore(Edit4->text());
  parameters.TN_Rad = ToCore(Edit3->text());
  parameters.SamplingPoints = SpinEdit4->Value();
  return parameters;
}

// The cast stands on the first factor so that the multiplication itself is done in 64 bits;
// casting the finished product would be too late. For example, 100000 x 100000 = 10000000000,
// beyond the 32-bit limit of 2147483647.
void TForm1::SpinEdit2Change() {
  // Typed values may lie far outside the ranges until the field is left; the product of two 32-bit
  // values always fits 64 bits, so Edit4 shows it exactly rather than wrapped.
  const std::int64_t product = static_cast<std::int64_t>(SpinEdit2->Value()) * SpinEdit3->Value();
  Edit4->setText(FromCore(FormatInteger(product)));
}

// The fields are read afresh at each press, here and in the two other simulation handlers, so a
// later step sees the fields as they are then, not as they were at step (1). The form passes
// itself along to receive the results through its Show methods.
void TForm1::Button1Click() { ReduceVacantSites(state_, ReadParameters(), *this); }

void TForm1::Button2Click() { AnalyzeResults(state_, ReadParameters(), *this); }

void TForm1::Button3Click() {
  if (notes_ == nullptr) return;
  // On a window already open show() changes nothing, so raise() brings it above the others and
  // activateWindow() asks for the keyboard focus.
  notes_->show();
  notes_->raise();
  notes_->activateWindow();
}

void TForm1::Button4Click() { ApplyMonteCarlo(state_, ReadParameters(), *this); }

void TForm1::ShowExpected(const std::string& expected) { Edit5->setText(FromCore(expected)); }

void TForm1::ShowReductionResult(const std::string& after, const std::string& perMolecule) {
  Edit6->setText(FromCore(after));
  Edit7->setText(FromCore(perMolecule));
}

void TForm1::ShowRefusal(const std::string& message) { ShowRefusalMessage(FromCore(message)); }

void TForm1::ShowMonteCarloWindow() {
  if (monteCarlo_ == nullptr) return;
  // Refreshed before it is shown, so the window does not appear with old cells; when it is already
  // open, show() alone would not bring its grids up to date.
  monteCarlo_->RefreshGrids();
  monteCarlo_->show();
  monteCarlo_->raise();
  monteCarlo_->activateWindow();
}

}  // namespace mvsim::ui
