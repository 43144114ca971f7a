// SPDX-License-Identifier: GPL-3.0-or-later
// The main window.
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "ui/Contact.h"
#include "ui/MonteCarloWindow.h"
#include "ui/NotesWindow.h"
#include "ui/SpeciationWindow.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {
namespace {

// Field backgrounds by role: yellow for the real-number parameter the user types, aqua for the
// derived read-only product, white for the result fields.
const QColor kYellow{255, 255, 0};
const QColor kAqua{0, 255, 255};
const QColor kWhite{255, 255, 255};

// The window's outer frame, in pixels at 96 dpi.
const QRect kFrame{32, 24, 1082, 915};

// Which way a label grows when the stand-in face needs more room than the label's place: a label
// beside a field keeps its right end next to the field.
enum class Grow { kLeft, kRight };

// Places the label at its design rectangle and then enlarges it if the font in use needs more
// room; a label is never made smaller than it was placed. Width grows to the side `grow` names,
// height grows downwards. Without `font` the label keeps the font it gets from Qt. The parent owns
// the label.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, Grow grow, int left, int top, int width,
                  int height, const QFont* font = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  // Set before the text is measured below, because fontMetrics() describes the font the label has
  // at that moment.
  if (font != nullptr) label->setFont(*font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, left, top, width, height);
  const QFontMetrics metrics = label->fontMetrics();
  // Read back from the label rather than taken from the arguments, so that the comparison uses the
  // rectangle Place really gave it.
  QRect place = label->geometry();
  const int needed = metrics.horizontalAdvance(label->text()) + 1;
  if (needed > place.width()) {
    if (grow == Grow::kLeft) {
      // QRect::right() is left + width - 1, hence the + 1. A label at left 45 with width 237 has
      // right() 281; if its text needs 250, the left edge moves to 281 + 1 - 250 = 32 and the
      // right edge stays at 281.
      place.setLeft(place.right() + 1 - needed);
    } else {
      place.setWidth(needed);
    }
  }
  // The top stays where it is. A place 12 pixels high with a font 15 pixels high becomes 15, so
  // the text is not cut off below.
  place.setHeight(std::max(place.height(), metrics.height()));
  label->setGeometry(place);
  return label;
}

// "(1)", "(2)" and "(3)": the steps the window numbers for the user.
QLabel* MakeStepLabel(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
  const QFont font = StepFont();
  // Passing the address of a local font is enough: setFont keeps its own copy before MakeLabel
  // returns.
  QLabel* label = MakeLabel(parent, name, text, Grow::kRight, left, top, width, height, &font);
  QPalette colours = label->palette();
  // WindowText is the palette role a QLabel draws its text with. The palette is copied, changed
  // and set again, since palette() gives read access only.
  colours.setColor(QPalette::WindowText, kStepColour);
  label->setPalette(colours);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                        int height) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  // Auto-default belongs to dialogs, where Enter can press such a button. Left unset, Qt would
  // decide it by whether the parent is a dialog.
  button->setAutoDefault(false);
  Place(button, left, top, width, height);
  return button;
}

// `text` is copied into a QString straight away, so a caller may pass the c_str() of a temporary,
// as the constructor does for electronsField. The colour goes to the Base role, the background of
// text entry widgets.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, const QColor& colour, int left, int top,
                    int width, int height) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(QString::fromUtf8(name));
  QPalette colours = edit->palette();
  colours.setColor(QPalette::Base, colour);
  edit->setPalette(colours);
  Place(edit, left, top, width, height);
  return edit;
}

SpinEdit* MakeSpinEdit(QWidget* parent, const char* name, std::int32_t minValue, std::int32_t maxValue,
                       std::int32_t value, int left, int top, int width, int height) {
  auto* spin = new SpinEdit(minValue, maxValue, value, parent);
  spin->setObjectName(QString::fromUtf8(name));
  Place(spin, left, top, width, height);
  return spin;
}

// Two names with different uses: `objectName` identifies the widget within the program, while
// `name` is what a screen reader announces.
StringGrid* MakeGrid(QWidget* parent, const char* objectName, const CellTable& table, const StringGrid::Shape& shape,
                     const char* name, int left, int top, int width, int height) {
  auto* grid = new StringGrid(table, shape, parent);
  grid->setObjectName(QString::fromUtf8(objectName));
  grid->setAccessibleName(QString::fromUtf8(name));
  Place(grid, left, top, width, height);
  return grid;
}

// Core texts are taken as UTF-8. toStdString() encodes as UTF-8 too, so a text survives the way
// there and back unchanged.
QString FromCore(const std::string& text) { return QString::fromUtf8(text); }
std::string ToCore(const QString& text) { return text.toStdString(); }

}  // namespace

// Builds the window in an order that matters: the surface first, then the controls on it, then
// buddies, tab order and surface size, which need the controls, and the connections last.
// `document` and its state are held by reference, so the document must outlive the window.
MainWindow::MainWindow(ProgramDocument& document, QWidget* parent)
    : QWidget(parent), document_(document), state_(document.State()) {
  setObjectName(QStringLiteral("mainWindow"));
  document_.SetProgressParent(this);
  const bool scrolls = SetUpWindow(this,
                                   QStringLiteral("Random Assignment of Reduced Sites to Simulate the Population of "
                                                  "each Species Based on the Statistical Law (%1)")
                                       .arg(CaptionContact(BuiltContact())),
                                   kFrame, WindowRole::kMain);
  // The controls sit on the window itself, or, on a screen too small for the window, on a surface
  // that scrolls inside it.
  QWidget* surface = this;
  if (scrolls) {
    // Made without a parent; ScrollSurface gives it to the scroll area, which then owns it and the
    // controls on it.
    surface = new QWidget;
    surface->setObjectName(QStringLiteral("mainWindowSurface"));
    // Done before the controls are linked by setTabOrder, which works only between widgets of the
    // same window.
    ScrollSurface(surface);
  }

  // The input and result fields run from 294 to 391 in design pixels. Labels on their left end
  // before 294 and grow left; the two symbols at 396 grow right. A wider font therefore pushes
  // neither kind over a field.
  electronsLabel = MakeLabel(surface, "electronsLabel", "the net number of reduced site per molecule =", Grow::kLeft,
                             45, 150, 237, 12);
  moleculesLabel =
      MakeLabel(surface, "moleculesLabel", "no. of molecules used in simulation =", Grow::kLeft, 96, 15, 190, 12);
  unitsLabel =
      MakeLabel(surface, "unitsLabel", "no. of viologen units per each branch =", Grow::kLeft, 86, 79, 199, 12);
  branchesLabel =
      MakeLabel(surface, "branchesLabel", "no. of branches at the molecule =", Grow::kLeft, 112, 47, 171, 12);
  totalUnitsLabel = MakeLabel(surface, "totalUnitsLabel", "the total number of viologens per molecule =", Grow::kLeft,
                              58, 118, 229, 12);
  totalUnitsSymbolLabel = MakeLabel(surface, "totalUnitsSymbolLabel", "(=TN_MV)", Grow::kRight, 396, 118, 50, 12);
  electronsSymbolLabel = MakeLabel(surface, "electronsSymbolLabel", "(=TN_Rad)", Grow::kRight, 396, 151, 53, 12);
  expectedLabel = MakeLabel(surface, "expectedLabel", "no. of expected reduced sites with this case =", Grow::kLeft, 45,
                            233, 237, 12);
  reducedLabel =
      MakeLabel(surface, "reducedLabel", "no. of reduced sites after the assignment =", Grow::kLeft, 61, 258, 221, 12);
  reducedPerMoleculeLabel = MakeLabel(surface, "reducedPerMoleculeLabel",
                                      "the net number of reduced site per molecule =", Grow::kLeft, 42, 284, 237, 12);
  reduceStepLabel =
      MakeStepLabel(surface, "reduceStepLabel", "(1) Set up the Above Values and Press this Button!", 83, 175, 333, 17);
  analyzeStepLabel = MakeStepLabel(surface, "analyzeStepLabel", "(2) Press this Button next to Analyze the Results!",
                                   77, 628, 325, 17);
  samplingPointsLabel =
      MakeLabel(surface, "samplingPointsLabel", "# of Sampling Points", Grow::kRight, 773, 849, 106, 12);
  monteCarloStepLabel = MakeStepLabel(surface, "monteCarloStepLabel", "(3)", 485, 850, 18, 17);

  siteGrid =
      MakeGrid(surface, "siteGrid", state_.SiteTable,
               {.fixedRows = 1, .fixedColumns = 1, .defaultColumnWidth = 40, .rowHeight = 14, .columnWidths = {}},
               "Site table", 474, 0, 591, 841);
  reduceButton = MakeButton(surface, "reduceButton", "reduce vacant sites in a random fashion", 96, 192, 250, 20);
  moleculesField = MakeSpinEdit(surface, "moleculesField", kMinMolecules, kMaxMolecules, 10000, 294, 13, 97, 24);
  analyzeButton = MakeButton(surface, "analyzeButton", "Analyze the Results", 141, 645, 161, 20);
  speciesGrid = MakeGrid(
      surface, "speciesGrid", state_.SpeciesTable,
      {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64, .rowHeight = 14, .columnWidths = {225, 89, 98}},
      "Species table", 16, 320, 441, 305);
  // The default TN_Rad is a real number like any other: written with the user's decimal separator, so
  // that the field reads the program's own default ("2,2" under a comma locale).
  electronsField =
      MakeEdit(surface, "electronsField", FormatReal(kDefaultElectronsPerMolecule).c_str(), kYellow, 294, 147, 97, 23);
  unitsField = MakeSpinEdit(surface, "unitsField", kMinUnits, kMaxUnits, 2, 294, 77, 97, 24);
  // The product of the start values of unitsField and branchesField, 2 * 2. It has to be changed
  // together with them, because OnUnitsOrBranchesChanged first runs when one of the two changes.
  totalUnitsField = MakeEdit(surface, "totalUnitsField", "4", kAqua, 294, 115, 97, 23);
  // Read-only stops typing but not setText, through which OnUnitsOrBranchesChanged writes the
  // product. The text can still be selected and copied.
  totalUnitsField->setReadOnly(true);
  branchesField = MakeSpinEdit(surface, "branchesField", kMinBranches, kMaxBranches, 2, 294, 45, 97, 24);
  expectedField = MakeEdit(surface, "expectedField", "", kWhite, 294, 230, 97, 23);
  reducedField = MakeEdit(surface, "reducedField", "", kWhite, 294, 256, 97, 23);
  reducedPerMoleculeField = MakeEdit(surface, "reducedPerMoleculeField", "", kWhite, 294, 282, 97, 23);
  branchSpeciesGrid = MakeGrid(
      surface, "branchSpeciesGrid", state_.BranchSpeciesTable,
      {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64, .rowHeight = 16, .columnWidths = {227, 89, 98}},
      "Branch species table", 24, 683, 441, 158);
  notesButton = MakeButton(surface, "notesButton", "Information for Users", 902, 850, 142, 20);
  monteCarloButton = MakeButton(surface, "monteCarloButton", "Apply the Monte Carlo Method", 507, 850, 206, 20);
  samplingPointsField =
      MakeSpinEdit(surface, "samplingPointsField", kMinSamplingPoints, kMaxSamplingPoints, 3, 712, 846, 58, 24);
  speciationButton = MakeButton(surface, "speciationButton", "Speciation curves...", 24, 850, 161, 20);

  // A screen reader names each field by the label beside it.
  electronsLabel->setBuddy(electronsField);
  moleculesLabel->setBuddy(moleculesField);
  unitsLabel->setBuddy(unitsField);
  branchesLabel->setBuddy(branchesField);
  totalUnitsLabel->setBuddy(totalUnitsField);
  expectedLabel->setBuddy(expectedField);
  reducedLabel->setBuddy(reducedField);
  reducedPerMoleculeLabel->setBuddy(reducedPerMoleculeField);
  samplingPointsLabel->setBuddy(samplingPointsField);

  // The order in which Tab visits the controls. It is not the order on the screen: moleculesField
  // stands at the top but comes after reduceButton. A new control needs an entry here to get a
  // defined place.
  QWidget* const tabOrder[] = {siteGrid,          reduceButton,   moleculesField,   analyzeButton,
                               speciesGrid,       electronsField, unitsField,       totalUnitsField,
                               branchesField,     expectedField,  reducedField,     reducedPerMoleculeField,
                               branchSpeciesGrid, notesButton,    monteCarloButton, samplingPointsField,
                               speciationButton};
  // Each call puts a control directly after its predecessor, so the pairs have to be linked from
  // front to back; the 17 controls take 16 calls.
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  // The surface holds the controls with a narrow margin right and below, and no more, so that the
  // window's frame does not cost a scroll bar across.
  if (scrolls) {
    // Measured after the labels have grown to their final size. The right and bottom edges are
    // used, not width and height, because the controls do not start at 0. Unscaled, siteGrid
    // reaches furthest right, 474 + 591 = 1065, so right() is 1064 and the surface becomes 1064 +
    // 1 + 8 = 1073 wide.
    const QRect controls = surface->childrenRect();
    surface->setFixedSize(controls.right() + 1 + Scaled(8), controls.bottom() + 1 + Scaled(8));
  }

  // Connected only now: building the window does not count as a change of B or V, so totalUnitsField keeps
  // its own first text.
  connect(unitsField, &SpinEdit::Changed, this, [this] { RunHandler([this] { OnUnitsOrBranchesChanged(); }); });
  connect(branchesField, &SpinEdit::Changed, this, [this] { RunHandler([this] { OnUnitsOrBranchesChanged(); }); });
  ConnectAction(reduceButton, &MainWindow::OnReduceClicked);
  ConnectAction(analyzeButton, &MainWindow::OnAnalyzeClicked);
  ConnectAction(monteCarloButton, &MainWindow::OnMonteCarloClicked);
  connect(notesButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnNotesClicked(); }); });
  connect(speciationButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnSpeciationClicked(); }); });
  // Comes after the controls are made: the slots it connects use the fields, buttons and grids
  // without testing for null.
  FollowDocument();

  siteGrid->setFocus();
}

// The layout makes the scroll area fill the window, while the surface keeps its own size, as a
// QScrollArea does not resize its widget unless told to. The constructor sets that size later,
// once the controls are in place.
void MainWindow::ScrollSurface(QWidget* surface) {
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("mainWindowScroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  // The tab order stays that of the controls.
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setWidget(surface);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroller);
  // The control that takes the focus is scrolled into view, as the keyboard user moves on.
  connect(qApp, &QApplication::focusChanged, scroller, [scroller](QWidget*, QWidget* now) {
    // `now` is null when the application loses the focus. The signal also reports focus moves in
    // the program's other windows, which the ancestor test filters out.
    if (now != nullptr && scroller->widget()->isAncestorOf(now)) scroller->ensureWidgetVisible(now);
  });
}

// Binds a button to one of the handlers without arguments; the lambda drops the checked flag that
// clicked carries. With `this` as context, the connection ends with the window.
void MainWindow::ConnectAction(QPushButton* button, void (MainWindow::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
}

// Called once, from the constructor; a second call would connect each slot twice. Qt runs the
// slots of one signal in the order they were connected, and the order below relies on that.
void MainWindow::FollowDocument() {
  // Connected before the grids: the window takes note of the focus before they are held.
  connect(&document_, &ProgramDocument::BusyChanged, this, &MainWindow::SetActionRunning);
  connect(&document_, &ProgramDocument::ResultFieldsTold, this, &MainWindow::ShowResultFields);
  connect(&document_, &ProgramDocument::ActionRefused, this,
          [](const QString& refusal) { ShowRefusalMessage(refusal); });
  connect(&document_, &ProgramDocument::StatePutBack, this, [this] {
    // The indexes follow the order in which SetActionRunning stored the texts: expected, reduced,
    // per molecule. The list is filled when an action starts, so this signal must not come before
    // the first start.
    expectedField->setText(resultsBefore_[0]);
    reducedField->setText(resultsBefore_[1]);
    reducedPerMoleculeField->setText(resultsBefore_[2]);
  });
  connect(&document_, &ProgramDocument::ActionFailed, this, [](const QString& message) { ShowErrorMessage(message); });
  connect(&document_, &ProgramDocument::ActionEnded, this, [this] {
    // Queued: the document counts as busy until this signal has been told.
    if (closeWhenStopped_) QTimer::singleShot(0, this, &QWidget::close);
  });
  for (StringGrid* grid : {siteGrid, speciesGrid, branchSpeciesGrid}) document_.KeepCurrent(grid);
}

// Runs with true when an action starts and with false when it ends. The calls must come in pairs,
// because Qt stacks override cursors and each restore removes just one. The grids are not in the
// list, as they are handed to the document through KeepCurrent.
void MainWindow::SetActionRunning(bool running) {
  QWidget* const controls[] = {reduceButton,        moleculesField,          analyzeButton, electronsField,
                               unitsField,          totalUnitsField,         branchesField, expectedField,
                               reducedField,        reducedPerMoleculeField, notesButton,   monteCarloButton,
                               samplingPointsField, speciationButton};
  if (running) {
    // Taken at the start, before ShowResultFields can overwrite the texts with those of the new
    // action.
    resultsBefore_ = {expectedField->text(), reducedField->text(), reducedPerMoleculeField->text()};
    QWidget* focus = QApplication::focusWidget();
    // Read before the controls are disabled, since disabling the focused widget takes the focus
    // from it. A focus in another window is not remembered, so the end of the action does not pull
    // the user back here.
    focusBeforeAction_ = focus != nullptr && isAncestorOf(focus) ? focus : nullptr;
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  for (QWidget* control : controls) control->setEnabled(!running);
  if (!running) {
    QApplication::restoreOverrideCursor();
    // Has to follow the enabling above: a disabled widget cannot take the focus.
    if (focusBeforeAction_ != nullptr) focusBeforeAction_->setFocus();
    focusBeforeAction_ = nullptr;
  }
}

// A close request during an action is turned down but remembered. When ActionEnded arrives, the
// slot in FollowDocument posts a new close(), which comes back here with the document idle and
// goes through. Clearing the flag then keeps the end of a later action from closing the window
// again.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (document_.Busy()) {
    closeWhenStopped_ = true;
    document_.RequestStop();
    event->ignore();
    return;
  }
  closeWhenStopped_ = false;
  QWidget::closeEvent(event);
}

// Either pointer may be null; OnNotesClicked and ShowMonteCarloWindow then do nothing.
void MainWindow::SetSecondaryWindows(NotesWindow* notes, MonteCarloWindow* monteCarlo) {
  notes_ = notes;
  monteCarlo_ = monteCarlo;
}

void MainWindow::SetSpeciationWindow(SpeciationWindow* speciation) { speciation_ = speciation; }

SimulationParameters MainWindow::ReadParameters() const {
  SimulationParameters parameters;
  parameters.shape.molecules = moleculesField->Value();
  parameters.shape.branches = branchesField->Value();
  parameters.shape.units = unitsField->Value();
  // Passed on as typed, without parsing or checking, unlike the other parameters, which are
  // already numbers here.
  parameters.TN_Rad = ToCore(electronsField->text());
  parameters.SamplingPoints = samplingPointsField->Value();
  return parameters;
}

void MainWindow::OnUnitsOrBranchesChanged() {
  // Typed values may lie far outside the ranges until the field is left; the product of two 32-bit
  // values always fits 64 bits, so totalUnitsField shows it exactly rather than wrapped.
  const std::int64_t product = static_cast<std::int64_t>(unitsField->Value()) * branchesField->Value();
  totalUnitsField->setText(FromCore(FormatInteger(product)));
}

// The parameters are read in the capture, that is at the click and on the window's thread. The
// action owns this copy, so the worker thread does not touch the widgets, and later edits of the
// fields do not reach it.
void MainWindow::OnReduceClicked() {
  document_.Run([this, parameters = ReadParameters()](ActionMonitor& monitor) {
    return ReduceVacantSites(state_, parameters, monitor);
  });
}

// Works on the state as earlier actions left it, with the parameters as the form reads now.
void MainWindow::OnAnalyzeClicked() {
  document_.Run([this, parameters = ReadParameters()](ActionMonitor& monitor) {
    return AnalyzeResults(state_, parameters, monitor);
  });
}

void MainWindow::OnNotesClicked() {
  if (notes_ == nullptr) return;
  // show() changes nothing for a window that is already visible, so raising and activating bring
  // an open one to the front.
  notes_->show();
  notes_->raise();
  notes_->activateWindow();
}

// Opens no window itself: the document's SeriesFinished signal makes the Monte Carlo window show
// itself.
void MainWindow::OnMonteCarloClicked() {
  document_.Run([this, parameters = ReadParameters()](ActionMonitor& monitor) {
    return ApplyMonteCarlo(state_, parameters, monitor);
  });
}

void MainWindow::OnSpeciationClicked() {
  if (speciation_ != nullptr) speciation_->Open();
}

// An empty text stands for a figure not told this time. If just `expected` holds a text, the other
// two fields stay as they are; a field therefore cannot be cleared this way.
void MainWindow::ShowResultFields(const ReductionTexts& told) {
  if (!told.expected.empty()) expectedField->setText(FromCore(told.expected));
  if (!told.reduced.empty()) reducedField->setText(FromCore(told.reduced));
  if (!told.perMolecule.empty()) reducedPerMoleculeField->setText(FromCore(told.perMolecule));
}

void MainWindow::ShowMonteCarloWindow() {
  if (monteCarlo_ != nullptr) monteCarlo_->ShowLastSeries();
}

}  // namespace mvsim::ui
