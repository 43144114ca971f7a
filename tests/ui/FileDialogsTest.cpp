// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs: where each opens, its title and filters, and whether it asks before
// replacing a file.
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <vector>

#include "UiTestSupport.h"
#include "ui/widgets/FileDialogs.h"

using mvsim::ui::AskForFileToOpen;
using mvsim::ui::AskForFileToSave;
using mvsim::ui::FileQuestion;

namespace {

// A file dialog as the user saw it before cancelling it.
struct SeenDialog {
  QString title;
  QString folder;
  QStringList filters;
  // Stored the other way round from Qt's DontConfirmOverwrite option, so it compares directly with
  // FileQuestion::confirmOverwrite.
  bool asksBeforeReplacing{true};
  bool saving{false};
};

// Cancels the next file dialog once it shows, and remembers it.
class DialogCanceller : public QObject {
 public:
  DialogCanceller() {
    // The call that opens the dialog does not return until the dialog closes, so the test cannot
    // act on it from outside. The timer fires in the dialog's own event loop instead. A tick that
    // finds no visible file dialog does nothing and leaves the work to the next one, 10 ms later.
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Everything is read before reject(), which ends the dialog and lets the waiting call
      // return.
      seen.push_back({dialog->windowTitle(), QDir(dialog->directory()).absolutePath(), dialog->nameFilters(),
                      !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                      dialog->acceptMode() == QFileDialog::AcceptSave});
      dialog->reject();
    });
    timer_.start(10);
  }
  std::vector<SeenDialog> seen;

 private:
  QTimer timer_;
};

}  // namespace

// Each case asks one question with a DialogCanceller already running, then compares the dialog it
// recorded with the question.
class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void eachDialogOpensWhereItShouldAndAsksAsItShould() {
    QTemporaryDir remembered;
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // A question without an offered name is expected to open in the current folder, so that is
    // made a fresh one, distinct from the folder of the offered file.
    QDir::setCurrent(remembered.path());
    const QString rememberedFolder = QDir(remembered.path()).absolutePath();
    // Only a path: no such file is created, as the test looks just at the folder the dialog opens
    // in.
    const QString offered = QDir(elsewhere.path()).absoluteFilePath(QStringLiteral("report.txt"));

    struct Case {
      FileQuestion question;
      bool saving;
      QString folder;
    };
    // Between them the cases cover saving with and without the overwrite question, opening in the
    // current folder and in the offered file's folder, and one filter as well as two joined by
    // ";;".
    const std::vector<Case> cases = {
        {{.title = QStringLiteral("Export data"),
          .filters = QStringLiteral("CSV table (*.csv)"),
          .offeredName = QString(),
          .confirmOverwrite = true},
         true,
         rememberedFolder},
        {{.title = QString(), .filters = QString(), .offeredName = offered, .confirmOverwrite = false},
         true,
         QDir(elsewhere.path()).absolutePath()},
        {{.title = QStringLiteral("Import measured data"),
          .filters = QStringLiteral("CSV table (*.csv);;Any file (*)"),
          .offeredName = QString(),
          .confirmOverwrite = true},
         false,
         rememberedFolder},
    };
    for (const Case& c : cases) {
      // Made anew for each case and before the question is asked, so that its timer is already
      // running when the dialog blocks and its list holds this case's dialog alone.
      DialogCanceller canceller;
      const QString chosen = c.saving ? AskForFileToSave(nullptr, c.question) : AskForFileToOpen(nullptr, c.question);
      // A cancelled dialog gives an empty name.
      QVERIFY(chosen.isEmpty());
      QCOMPARE(canceller.seen.size(), std::size_t{1});
      const SeenDialog& seen = canceller.seen.front();
      QCOMPARE(seen.saving, c.saving);
      QCOMPARE(seen.folder, c.folder);
      // An empty title or filter in the question sets no expectation, so what the dialog shows in
      // its place is not compared.
      if (!c.question.title.isEmpty()) QCOMPARE(seen.title, c.question.title);
      if (!c.question.filters.isEmpty()) QCOMPARE(seen.filters.join(QStringLiteral(";;")), c.question.filters);
      // Replacing a file matters only when saving, so the open case leaves this unchecked.
      if (c.saving) QCOMPARE(seen.asksBeforeReplacing, c.question.confirmOverwrite);
    }
    QDir::setCurrent(previous);
  }
};

MVSIM_UI_TEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
