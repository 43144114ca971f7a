// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows show of a running action: the time left in the progress dialog, right within 20 %
// once 5 % of a series' runs have ended (in its last runs, within a run's length), however long the
// series took to start and however its runs vary; and the result fields the core reports, the newest of each, in order
// and all before the action's end is told; and the dialog's bar on the screen, which follows the share done. Every
// duration here is made up on a clock the test sets, so no test waits for time to pass.
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "core/RunningAction.h"
#include "ui/actions/ActionRunner.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/actions/TimeLeftEstimate.h"

using mvsim::ui::ActionOutcome;
using mvsim::ui::ActionRunner;
using mvsim::ui::ProgressDialog;
using mvsim::ui::RunStarts;
using mvsim::ui::SeriesSecondsLeft;

namespace {

// A series as the clock sees it: the moments before the first run, then each run's length.
struct SeriesTiming {
  const char* name;
  double setup;
  int runs;
  double firstRun;  // the first run, with its first touch of the tables' memory
  double run;       // every later run, give or take `jitter` of it
  double jitter;
};

// The length of run `run` (1 ..): the same pseudo-random spread for every test run.
double RunLength(const SeriesTiming& timing, int run) {
  if (run == 1) return timing.firstRun;
  const double spread = std::sin(run * 12.9898) * 43758.5453;
  const double unit = 2 * (spread - std::floor(spread)) - 1;  // -1 .. 1
  return timing.run * (1 + timing.jitter * unit);
}

}  // namespace

class ActionProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void theTimeLeftOfASeriesIsRightOnceFivePercentOfItsRunsHaveEnded() {
    const SeriesTiming timings[] = {
        // The default series: a thousand runs of a third of a millisecond.
        {"10,000 x 2 x 2, M = 1000", 0.01, 1000, 0.0006, 0.0003, 0.1},
        // Ten million molecules: the copy Cancel needs takes seconds before the first run.
        {"10,000,000 x 2 x 2, M = 1000", 1.5, 1000, 0.18, 0.18, 0.1},
        {"10,000,000 x 2 x 2, M = 20", 1.5, 20, 0.14, 0.14, 0.05},
        // A first run twice as long as the others, and runs that vary by a third.
        {"a slow first run", 3, 1000, 0.36, 0.18, 0.33},
        {"a long start, M = 100", 60, 100, 2, 2, 0.2},
    };
    for (const SeriesTiming& timing : timings) {
      std::vector<double> starts{timing.setup};  // starts[r - 1]: when run r started
      for (int run = 1; run <= timing.runs; ++run) starts.push_back(starts.back() + RunLength(timing, run));
      const double end = starts.back();
      const int fivePercent = static_cast<int>(std::ceil(0.05 * timing.runs));
      for (int run = fivePercent + 1; run <= timing.runs; ++run) {
        const RunStarts known{run, timing.runs, starts[0], starts[1], starts[run - 1]};
        for (const double into : {0.0, 0.5, 0.99}) {
          const double now = starts[run - 1] + into * (starts[run] - starts[run - 1]);
          const auto left = SeriesSecondsLeft(known, now);
          QVERIFY(left.has_value());
          const double truth = end - now;
          // In the last twentieth of the runs, what is left is a few runs, and a run's own spread
          // is the error that remains.
          const bool endGame = run > timing.runs - fivePercent;
          const double longestRun = std::max(timing.firstRun, timing.run * (1 + timing.jitter));
          QVERIFY2(std::abs(*left - truth) <= (endGame ? std::max(0.2 * truth, longestRun) : 0.2 * truth),
                   qPrintable(QStringLiteral("%1, run %2 of %3: %4 s told, %5 s left")
                                  .arg(timing.name)
                                  .arg(run)
                                  .arg(timing.runs)
                                  .arg(*left)
                                  .arg(truth)));
        }
      }
    }
    // Before a run has ended nothing can be told.
    QVERIFY(!SeriesSecondsLeft(RunStarts{1, 20, 5, 0, 5}, 6).has_value());
    QVERIFY(!SeriesSecondsLeft(RunStarts{}, 6).has_value());
  }

  void theDialogTellsTheTimeLeftOfTheRunsNotOfTheStart() {
    // Thirty seconds of copying, then a thousand runs of 0.05 s each: at the start of run 51 there
    // are 950 runs, 47.5 s, left. Timed from the click it would say about ten minutes.
    std::atomic<double> now{100};
    std::atomic<bool> atRun51{false};
    QWidget parent;
    ActionRunner runner(&parent);
    runner.SetClock([&now] { return now.load(); });
    ActionOutcome outcome = ActionOutcome::kCompleted;
    runner.Start(
        [&](mvsim::ActionMonitor& monitor) {
          mvsim::RunningAction running{monitor};
          now = now + 30;
          for (int run = 1; run <= 1000; ++run) {
            running.StartRun(run, 1000);
            if (run == 51) {
              atRun51 = true;
              while (!monitor.StopRequested()) QThread::yieldCurrentThread();
              throw mvsim::ActionCancelled();
            }
            now = now + 0.05;
          }
        },
        [&](ActionOutcome ended, const QString&) { outcome = ended; });
    QVERIFY(QTest::qWaitFor([&] { return atRun51.load(); }, 60000));
    ActionRunner::LetDialogDelaysElapse();
    QVERIFY(QTest::qWaitFor(
        [&] { return runner.Dialog() != nullptr && !runner.Dialog()->timeLeftLabel->text().isEmpty(); }, 60000));
    QCOMPARE(runner.Dialog()->whatLabel->text(), QStringLiteral("Run 51 of 1000"));
    QCOMPARE(runner.Dialog()->timeLeftLabel->text(), QStringLiteral("About 48 seconds left"));
    runner.RequestStop();
    QVERIFY(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
    QCOMPARE(outcome, ActionOutcome::kCancelled);
  }

  void theBarOnTheScreenFollowsTheShareDone() {
    // What the screen shows of the bar: a dialog shown at `before`, then told `share`.
    const auto barOnScreen = [](double before, double share) {
      QWidget parent;
      ProgressDialog dialog(&parent);
      dialog.PrepareToShow();
      dialog.Show(QStringLiteral("Run 1 of 1000"), QString(), before, QString());
      dialog.show();
      if (!QTest::qWaitForWindowExposed(&dialog)) return QImage();
      dialog.Show(QStringLiteral("Run 1 of 1000"), QString(), share, QString());
      QTest::qWait(0);  // the drawing waits for the event loop
      const QPoint at = dialog.progressBar->mapTo(&dialog, QPoint(0, 0));
      return dialog.screen()
          ->grabWindow(dialog.winId(), at.x(), at.y(), dialog.progressBar->width(), dialog.progressBar->height())
          .toImage();
    };
    for (const double share : {0.0, 0.3, 0.7, 1.0}) {
      const QImage drawnFirst = barOnScreen(share, share);
      QVERIFY(!drawnFirst.isNull());
      // Moved from elsewhere, the bar looks as one drawn at its share from the start.
      for (const double before : {0.0, 0.5, 1.0}) {
        if (before == share) continue;
        QVERIFY2(barOnScreen(before, share) == drawnFirst,
                 qPrintable(QStringLiteral("%1 to %2").arg(before).arg(share)));
        QVERIFY(barOnScreen(before, before) != drawnFirst);
      }
    }
  }

  void theFieldsShowTheNewestValuesAndComeBeforeTheEnd() {
    QWidget parent;
    ActionRunner runner(&parent);
    // Everything the window is told, in order.
    std::vector<std::string> shown;
    runner.SetFieldsShown([&shown](const mvsim::ReductionTexts& told) {
      if (!told.expected.empty()) shown.push_back("expected " + told.expected);
      if (!told.reduced.empty()) shown.push_back("result " + told.reduced + " " + told.perMolecule);
    });
    runner.Start(
        [](mvsim::ActionMonitor& monitor) {
          mvsim::RunningAction running{monitor};
          for (int run = 1; run <= 1000; ++run) {
            running.Expected(std::to_string(run));
            running.Reduced(std::to_string(run), "0.5");
          }
          running.Expected("22000");
          running.Reduced("21998", "2.1998");
        },
        [&shown](ActionOutcome, const QString&) { shown.push_back("ended"); });
    QVERIFY(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
    // Whatever the user-interface thread caught of the runs, each field's values in their order, the
    // newest of each before the end is told, where the window shows what the action returned.
    const auto ended = std::find(shown.begin(), shown.end(), "ended");
    QVERIFY(ended != shown.end());
    QVERIFY(ended + 1 == shown.end());
    std::string lastExpected = "expected 0";
    std::string lastResult = "result 0 0.5";
    for (auto text = shown.begin(); text != ended; ++text) {
      std::string& last = text->starts_with("expected") ? lastExpected : lastResult;
      const auto run = [](const std::string& field) { return std::stoi(field.substr(field.find(' ') + 1)); };
      QVERIFY2(run(*text) > run(last), text->c_str());
      last = *text;
    }
    QCOMPARE(lastExpected, std::string{"expected 22000"});
    QCOMPARE(lastResult, std::string{"result 21998 2.1998"});
  }
};

MVSIM_UI_TEST_MAIN(ActionProgressTest)
#include "ActionProgressTest.moc"
