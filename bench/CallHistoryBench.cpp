// The call history window over 100,000 calls, offscreen: from ShowCallHistory to the first rows painted
// (plain and grouped by date), a filter keystroke, a date grouping dropped and taken away, the first filter
// keystroke while grouped, letters typed into the list, the refresh after a stored call, deleting 10,000
// selected calls, and last, over 200,000 calls, one letter typed into the list sorted by each shown column. Targets:
// each median at most 300 ms, a filter keystroke at most 100 ms, the delete at most 1 s. The numbers are written three
// ways (national, international, "00"), under the country code 49, and one caller in ten is the same frequent caller.
#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "callwindows/CallWindowsHost.h"
#include "callwindows/frmCallHistory.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/grid/GroupByBox.h"
#include "platform/grid/GroupingGrid.h"
#include "platform/paths/Paths.h"
#include "testsupport/FakeCallWindowsHost.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kRows = 100000;
const QString kByDate = "<Groups>\n<Group><Prop name=\"ColKey\" value=\"CallDate\"/></Group>\n</Groups>\n";

FakeCallWindowsHost* host = nullptr;
qint64 lastId = 0;

void fill(int rows)
{
    host->calls->executeCommand(
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
        "INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, CalledDevice, CallDate, Incoming, "
        "Answered) SELECT ? + i, CASE WHEN i % 10 = 0 THEN '+49 30 1234567' WHEN i % 3 = 0 THEN printf('0301%06d', i) "
        "WHEN i % 3 = 1 THEN printf('+49 301 %06d', i) ELSE printf('0049-301-%06d', i) END, 'Caller ' || i, '4711', "
        "'Office', 'ISDN line 1', "
        "strftime('%Y-%m-%dT%H:%M:%S', '2020-01-01 08:00:00', '+' || (i * 17) || ' minutes'), 1, i % 2 FROM c",
        {rows, lastId});
    lastId += rows;
}

void prepare(const QString& dataDir)
{
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    benchsupport::createCallsDatabase(dataDir);
    host->calls = db::Connection::create();
    host->calls->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dataDir + "data.mdb");
    fill(kRows);
}

// A window opened fresh (its first ShowCallHistory, as from the menu) and painted once.
std::unique_ptr<frmCallHistory> openPainted()
{
    auto window = std::make_unique<frmCallHistory>(host);
    window->ShowCallHistory();
    window->grdCalls->view()->viewport()->repaint();
    return window;
}

void BM_ShowCallHistoryToFirstRowsPainted(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", state.range(0) ? kByDate : QStringLiteral("<Groups/>\n"));
    for (auto _ : state) {
        auto window = openPainted();
        state.PauseTiming();
        window->close();
        window.reset();
        basCalindo::SaveRegSetting("grdCalls", "Groups", state.range(0) ? kByDate : QStringLiteral("<Groups/>\n"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowCallHistoryToFirstRowsPainted)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("byDate")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// A name (0); a number as dialled with a blank (1), whose digits are searched for and which is compared with the
// numbers ending as it ends; an international number (2); the frequent caller's number typed nationally (3), which
// 10,000 rows written internationally are compared with.
void BM_FilterKeystroke(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    auto window = openPainted();
    const QString typed[] = {QStringLiteral("Caller 1"), QStringLiteral("0301 00010"), QStringLiteral("+49 301 00010"),
                             QStringLiteral("030 123456")};
    const QString& start = typed[state.range(0)];
    window->txtFilter->setText(start);
    int n = 0;
    for (auto _ : state) {
        // One more character, as typed; the list follows at once. The frequent caller's last digit is typed
        // with a blank before it or not, so that every keystroke finds the caller.
        window->txtFilter->setText(state.range(0) == 3 ? start + (n++ % 2 ? " 7" : "7")
                                                       : start + QString::number(n++ % 10));
        window->grdCalls->view()->viewport()->repaint();
    }
    window->close();
}
BENCHMARK(BM_FilterKeystroke)
    ->DenseRange(0, 3)
    ->ArgName("typed")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// A date grouping dropped on the group-by box (0) and taken away again by its cross (1), as the user does it; each
// ends with the rows painted.
void BM_GroupingByDateChanged(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    auto window = openPainted();
    grid::GroupByBox* box = window->grdCalls->groupByBox();
    const bool removing = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (removing)
            emit box->groupRequested(QStringLiteral("CallDate"));
        window->grdCalls->view()->viewport()->repaint();
        state.ResumeTiming();
        if (removing)
            emit box->groupRemoved(QStringLiteral("CallDate"));
        else
            emit box->groupRequested(QStringLiteral("CallDate"));
        window->grdCalls->view()->viewport()->repaint();
        state.PauseTiming();
        if (!removing)
            emit box->groupRemoved(QStringLiteral("CallDate"));
        state.ResumeTiming();
    }
    window->close();
}
BENCHMARK(BM_GroupingByDateChanged)
    ->DenseRange(0, 1)
    ->ArgName("removed")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first letter typed into the search box while the list is grouped by date.
void BM_FirstFilterKeystrokeGrouped(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", kByDate);
    auto window = openPainted();
    for (auto _ : state) {
        window->txtFilter->setText(QStringLiteral("C"));
        window->grdCalls->view()->viewport()->repaint();
        state.PauseTiming();
        window->txtFilter->setText(QString());
        window->grdCalls->view()->viewport()->repaint();
        state.ResumeTiming();
    }
    window->close();
}
BENCHMARK(BM_FirstFilterKeystrokeGrouped)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Letters typed into the list itself (its type-ahead) with the focus on a caller.
void BM_LettersTypedInTheList(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    auto window = openPainted();
    QTreeView* view = window->grdCalls->view();
    view->setCurrentIndex(view->model()->index(0, 5));
    for (auto _ : state) {
        for (const QChar letter : QStringLiteral("xyzzyqw"))
            view->keyboardSearch(QString(letter));
        view->viewport()->repaint();
    }
    window->close();
}
BENCHMARK(BM_LettersTypedInTheList)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RefreshAfterStoredCall(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    auto window = openPainted();
    window->grdCalls->addSelectionRange(2, 4);
    for (auto _ : state) {
        state.PauseTiming();
        fill(1);
        state.ResumeTiming();
        window->ShowCallHistory();
        window->tmrResetSel_Timer();
        window->grdCalls->view()->viewport()->repaint();
    }
    window->close();
}
BENCHMARK(BM_RefreshAfterStoredCall)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Delete10000SelectedCalls(benchmark::State& state)
{
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    basCalindo::SaveRegSetting("Warnings", "DontAskDeleteCallsFromHist", "1");
    auto window = openPainted();
    for (auto _ : state) {
        state.PauseTiming();
        window->grdCalls->clearSelection();
        window->grdCalls->addSelectionRange(0, 9999);
        window->grdCalls->setCurrentRow(0);
        state.ResumeTiming();
        window->btnDeleteSelected_Click();
        window->grdCalls->view()->viewport()->repaint();
        state.PauseTiming();
        fill(10000);
        window->ShowCallHistory();
        state.ResumeTiming();
    }
    window->close();
}
BENCHMARK(BM_Delete10000SelectedCalls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One letter typed into the list after a pause, over 200,000 calls, the list sorted by the column the letter is typed
// in (by a click on its header: once going up, twice going down). The 100,000 calls added for it have a duration and
// names that begin with every letter; a letter goes on to the next row that begins with it, read or not.
void BM_LetterTypedAt200000Calls(benchmark::State& state)
{
    if (lastId < 200000) {
        host->calls->executeCommand(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
            "INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, CalledDevice, CallDate, "
            "CallDuration, Incoming, Answered) SELECT ? + i, printf('0302%06d', i), "
            "substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', (i * 7) % 26 + 1, 1) || 'aller ' || i, '4711', 'Office', "
            "'ISDN line 1', strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01 08:00:00', '+' || (i * 17) || ' minutes'), "
            "(i % 5000) / 86400.0, 1, i % 2 FROM c",
            {200000 - lastId, lastId});
        lastId = 200000;
    }
    basCalindo::SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    auto window = openPainted();
    QTreeView* view = window->grdCalls->view();
    const int column = int(state.range(0));
    for (int click = 0; click < state.range(1); ++click)
        emit view->header()->sectionClicked(column);
    view->viewport()->repaint();
    view->setCurrentIndex(view->model()->index(0, column));
    const QString letters = column == 2   ? QStringLiteral("1290")
                            : column == 4 ? QStringLiteral("0123")
                                          : QStringLiteral("zcmx");
    const int interval = QApplication::keyboardInputInterval();
    // Every letter starts a word of its own, as after a pause.
    QApplication::setKeyboardInputInterval(0);
    int n = 0;
    for (auto _ : state) {
        view->keyboardSearch(QString(letters.at(n++ % letters.size())));
        view->viewport()->repaint();
    }
    QApplication::setKeyboardInputInterval(interval);
    state.counters["row"] = double(view->currentIndex().row());
    window->close();
}
// Columns: the date (2), the duration (4), the caller (5), the callee (8); going up (1) or down (2).
BENCHMARK(BM_LetterTypedAt200000Calls)
    ->ArgsProduct({{2, 4, 5, 8}, {1, 2}})
    ->ArgNames({"column", "clicks"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    FakeCallWindowsHost fake;
    host = &fake;
    prepare(paths::dataDir());
    benchsupport::runBenchmarks(argc, argv);
    host = nullptr;
    return 0;
}
