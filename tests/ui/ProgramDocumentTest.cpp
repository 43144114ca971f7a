// SPDX-License-Identifier: GPL-3.0-or-later
// The document the windows observe: what it tells, in which order, as an action ends in each way,
// and which grids it holds and refreshes.
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "core/CellTable.h"
#include "core/StateBackup.h"
#include "ui/ProgramDocument.h"
#include "ui/widgets/StringGrid.h"

using mvsim::ActionMonitor;
using mvsim::ActionResult;
using mvsim::CellTable;
using mvsim::ui::ProgramDocument;
using mvsim::ui::StringGrid;

namespace {

// Every signal of the document as one line, in the order they came.
class SignalLog {
 public:
  // The lambdas are tied to a member object, so the connections end with the log and cannot call
  // into a destroyed one. The last one also asks the document whether it still counts as busy at
  // that very moment.
  explicit SignalLog(ProgramDocument& document) {
    QObject::connect(&document, &ProgramDocument::BusyChanged, &context_,
                     [this](bool busy) { lines.push_back(busy ? "busy" : "idle"); });
    QObject::connect(&document, &ProgramDocument::ResultFieldsTold, &context_,
                     [this](const mvsim::ReductionTexts& told) {
                       lines.push_back("fields " + told.expected + "|" + told.reduced + "|" + told.perMolecule);
                     });
    QObject::connect(&document, &ProgramDocument::ActionRefused, &context_,
                     [this](const QString& refusal) { lines.push_back("refused " + refusal.toStdString()); });
    QObject::connect(&document, &ProgramDocument::StatePutBack, &context_, [this] { lines.push_back("put back"); });
    QObject::connect(&document, &ProgramDocument::TablesChanged, &context_, [this] { lines.push_back("tables"); });
    QObject::connect(&document, &ProgramDocument::SeriesFinished, &context_, [this] { lines.push_back("series"); });
    QObject::connect(&document, &ProgramDocument::ActionFailed, &context_,
                     [this](const QString& message) { lines.push_back("failed " + message.toStdString()); });
    QObject::connect(&document, &ProgramDocument::ActionEnded, &context_,
                     [this, &document] { lines.push_back(document.Busy() ? "ended while busy" : "ended idle"); });
  }
  std::vector<std::string> lines;

 private:
  // Declared after the lines and so destroyed before them, which cuts the connections while the
  // vector still exists.
  QObject context_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : ", ") + line;
  return text;
}

// Waiting keeps the event loop running, which lets the signals of the running action arrive. The
// result is false if the document is still busy after 60 seconds.
bool WaitUntilIdle(const ProgramDocument& document) {
  return QTest::qWaitFor([&] { return !document.Busy(); }, 60000);
}

StringGrid::Shape GridShape() {
  return {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 40, .rowHeight = 14, .columnWidths = {}};
}

}  // namespace

class ProgramDocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void anActionsEndIsToldInOrderForEveryOutcome() {
    struct Case {
      const char* name;
      ProgramDocument::CoreAction action;
      std::vector<std::string> expected;
    };
    const std::string noMemory = mvsim::kNoMemoryForAction;
    // The state is put back after a cancel or a lack of memory, but not after another exception. A
    // refusal is told before "idle", a failure after "tables". In each case the tables are
    // announced, and Busy() still holds when the end is told although "idle" has already been
    // sent.
    const std::vector<Case> cases = {
        {"completed", [](ActionMonitor&) { return ActionResult{}; }, {"busy", "idle", "tables", "ended while busy"}},
        {"refused",
         [](ActionMonitor&) { return ActionResult::Refused("TN_Rad is too large"); },
         {"busy", "refused TN_Rad is too large", "idle", "tables", "ended while busy"}},
        {"a finished series",
         [](ActionMonitor&) {
           ActionResult result;
           result.seriesDone = true;
           return result;
         },
         {"busy", "idle", "tables", "series", "ended while busy"}},
        {"cancelled",
         [](ActionMonitor&) -> ActionResult { throw mvsim::ActionCancelled(); },
         {"busy", "idle", "put back", "tables", "ended while busy"}},
        {"out of memory",
         [](ActionMonitor&) -> ActionResult { throw std::bad_alloc(); },
         {"busy", "idle", "put back", "tables", "failed " + noMemory, "ended while busy"}},
        {"failed",
         [](ActionMonitor&) -> ActionResult { throw std::runtime_error("Disk full"); },
         {"busy", "idle", "tables", "failed Disk full", "ended while busy"}},
    };
    for (const Case& c : cases) {
      // Each case gets its own state, document and log, so no signal of one outcome can leak into
      // the next.
      mvsim::SimulationState state;
      ProgramDocument document{state};
      SignalLog log{document};
      QVERIFY(document.Run(c.action));
      // Busy() turns false after the end has been told, so once this wait succeeds the log holds
      // the complete sequence.
      QVERIFY(WaitUntilIdle(document));
      QVERIFY2(log.lines == c.expected, qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") +
                                                   QString::fromStdString(Joined(log.lines))));
    }
  }

  void theReductionsFieldsReachTheObserversBeforeTheActionEnds() {
    mvsim::SimulationState state;
    ProgramDocument document{state};
    SignalLog log{document};
    QVERIFY(document.Run([](ActionMonitor& monitor) {
      mvsim::ActionProgress progress;
      // Just one of the three texts is set, so the log line becomes "fields 22000||" with the
      // other two empty.
      progress.told.expected = "22000";
      monitor.Report(progress);
      return ActionResult{};
    }));
    QVERIFY(WaitUntilIdle(document));
    const std::vector<std::string> expected = {"busy", "fields 22000||", "idle", "tables", "ended while busy"};
    QVERIFY2(log.lines == expected, Joined(log.lines).c_str());
  }

  void holdsAndRefreshesOnlyTheGridsKeptCurrent() {
    mvsim::SimulationState state;
    ProgramDocument document{state};
    CellTable shown(5, 3);
    CellTable other(5, 3);
    StringGrid kept(shown, GridShape());
    StringGrid apart(other, GridShape());
    // The second grid is deliberately left unregistered. It goes through the same change of its
    // table and shows what the document leaves alone.
    document.KeepCurrent(&kept);

    // The action runs on another thread while the test watches it, so the two flags are atomic.
    // One says the tables have been resized, the other holds the action open until the checks are
    // done.
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    QVERIFY(document.Run([&](ActionMonitor&) {
      shown.SetRowCount(9);
      other.SetRowCount(9);
      started.store(true);
      while (!release.load()) std::this_thread::yield();
      return ActionResult{};
    }));
    QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 60000));
    // While an action may be writing to the tables, the registered grid is marked busy and the
    // other is not.
    QVERIFY(kept.TableBusy());
    QVERIFY(!apart.TableBusy());
    // One action at a time: a second one is not started while the first runs.
    bool secondRan = false;
    QVERIFY(!document.Run([&](ActionMonitor&) {
      secondRan = true;
      return ActionResult{};
    }));
    // Lets the first action finish. The check on the second one comes after the wait, so it would
    // also catch an action that had been queued instead of turned away.
    release.store(true);
    QVERIFY(WaitUntilIdle(document));
    QVERIFY(!secondRan);
    QVERIFY(!kept.TableBusy());
    // The registered grid takes over the 9 rows once the action is over. The other still reports
    // 5, although its table has 9 as well.
    QCOMPARE(kept.RowCount(), 9);
    QCOMPARE(apart.RowCount(), 5);  // no grid is refreshed behind its window's back
  }

  void aStopRequestReachesTheRunningAction() {
    mvsim::SimulationState state;
    ProgramDocument document{state};
    SignalLog log{document};
    std::atomic<bool> started{false};
    // The action ends by itself when it sees the request and then reports the cancel by throwing,
    // so a request that got lost would leave the document busy until the wait times out.
    QVERIFY(document.Run([&](ActionMonitor& monitor) -> ActionResult {
      started.store(true);
      while (!monitor.StopRequested()) std::this_thread::yield();
      throw mvsim::ActionCancelled();
    }));
    // The stop is requested once the action is known to be running, so the request meets a live
    // action and not one yet to start.
    QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 60000));
    document.RequestStop();
    QVERIFY(WaitUntilIdle(document));
    // Entries 0 and 1 are "busy" and "idle", so a cancelled action shows "put back" at index 2.
    QCOMPARE(log.lines.at(2), std::string("put back"));
  }
};

MVSIM_UI_TEST_MAIN(ProgramDocumentTest)
#include "ProgramDocumentTest.moc"
