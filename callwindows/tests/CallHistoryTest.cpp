#include "CallsFixture.h"
#include "callwindows/GridLayoutStore.h"
#include "callwindows/frmCallDetails.h"
#include "callwindows/frmCallHistory.h"
#include "common/CTooltip.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/TooltipWindow.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GroupByBox.h"
#include "platform/grid/GroupingGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

class CallHistoryTest : public CallsFixture
{
protected:
    ~CallHistoryTest() override
    {
        if (window)
            window->close();
    }

    frmCallHistory* open()
    {
        window = std::make_unique<frmCallHistory>(&host);
        window->ShowCallHistory();
        settle();
        return window.get();
    }

    // The CallIDs of the listed data rows, as shown.
    QList<int> listed() const
    {
        QList<int> ids;
        for (qint64 r = 0; r < window->grdCalls->rowCount(); ++r)
            if (window->grdCalls->rowKind(r) == grid::RowKind::Data)
                ids << window->grdCalls->cellValue(r, 0).toInt();
        return ids;
    }

    void type(const QString& text)
    {
        window->txtFilter->setFocus();
        QApplication::processEvents();
        window->txtFilter->setText(text);
    }

    // Runs the selection restore that the 1 ms timer defers.
    void settle()
    {
        if (window->tmrResetSel->isActive())
            window->tmrResetSel_Timer();
    }

    // A click on the column's header, where the user clicks it: the middle of its section, scrolled into view.
    void clickHeader(const QString& key)
    {
        QTreeView* view = window->grdCalls->view();
        QHeaderView* header = view->header();
        const int section = window->grdCalls->columnIndex(key);
        ASSERT_GE(section, 0) << key.toStdString();
        ASSERT_FALSE(header->isSectionHidden(section)) << key.toStdString();
        view->scrollTo(view->model()->index(0, section), QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                            header->height() / 2);
        ASSERT_TRUE(header->viewport()->rect().contains(centre)) << key.toStdString();
        ASSERT_EQ(header->logicalIndexAt(centre), section) << key.toStdString();
        QSignalSpy sorted(window->grdCalls, &grid::GroupingGrid::sortChanged);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
        ASSERT_EQ(sorted.count(), 1) << key.toStdString();
        settle();
    }

    QList<int> selectedIds() const
    {
        QList<int> ids;
        for (const qint64 d : window->grdCalls->selectedVisibleDataRows())
            ids << window->grdCalls->dataValue(d, "CallID").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<frmCallHistory> window;
};

} // namespace

TEST_F(CallHistoryTest, FreshInstallationListsAllCallsNewestFirstWithThePlaceholder)
{
    const int first = addCall(call("0301", "Ann"));
    const int second = addCall(call("0302", "Bob", "", "", QDateTime(QDate(2026, 3, 6), QTime(9, 0))));
    open();
    EXPECT_EQ(listed(), QList<int>({second, first}));
    for (QCheckBox* box : {window->cbFilterNumber, window->cbFilterNames, window->cbFilterExtrainfo}) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_EQ(window->txtFilter->text(), "Enter search text...");
    EXPECT_EQ(window->txtFilter->palette().color(QPalette::Text), QColor(0x90, 0x90, 0x90));
    EXPECT_EQ(window->windowTitle(), "Latest calls");
    EXPECT_EQ(window->grdCalls->groupByPrompt(), "Drop column header here to group by that column");
    // Date and time in one column; the time column hidden; the hidden key column is the first.
    EXPECT_FALSE(window->grdCalls->isColumnHidden(2));
    EXPECT_TRUE(window->grdCalls->isColumnHidden(3));
}

struct FilterCase
{
    const char* name;
    QString text;
    bool numbers, names, extra;
    QList<int> expected;
};

class CallHistoryFilter : public CallHistoryTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(CallHistoryFilter, ListsTheMatchingCalls)
{
    // 1: numbers with 12; 2: O'Brien; 3: Müller; 4: extra text; 5: a percent sign in a name; 6 and 7: one number
    // written with a blank, and with a slash in Arabic-Indic digits.
    addCall(call("0301234", "Ann", "4711", "", QDateTime(QDate(2026, 3, 1), QTime(8, 0))));
    addCall(call("0402", "Sean O'Brien", "4711", "", QDateTime(QDate(2026, 3, 2), QTime(8, 0))));
    addCall(call("0503", "Ulla Müller", "4715", "", QDateTime(QDate(2026, 3, 3), QTime(8, 0))));
    Call extra = call("0604", "Dora", "4713", "", QDateTime(QDate(2026, 3, 4), QTime(8, 0)));
    extra.calledExtra = "Room 12b";
    addCall(extra);
    addCall(call("0705", "100% Bau", "4714", "", QDateTime(QDate(2026, 3, 5), QTime(8, 0))));
    addCall(call("0171 3333333", "Marie", "4716", "", QDateTime(QDate(2026, 3, 6), QTime(8, 0))));
    addCall(
        call("4717", "Omar", QString::fromUtf8("٠١٧١/٣٣٣٣٣٣٣"), "", QDateTime(QDate(2026, 3, 7), QTime(8, 0)), false));
    open();
    const FilterCase& c = GetParam();
    type(c.text);
    window->cbFilterNumber->setChecked(c.numbers);
    window->cbFilterNames->setChecked(c.names);
    window->cbFilterExtrainfo->setChecked(c.extra);
    window->cbFilterExtrainfo->click();
    window->cbFilterExtrainfo->click();
    EXPECT_EQ(listed(), c.expected);
    EXPECT_TRUE(host.logLines.isEmpty()) << host.logLines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CallHistoryFilter,
    ::testing::Values(FilterCase{"NumbersOnly", "12", true, false, false, {1}},
                      FilterCase{"NumbersAndExtra", "12", true, false, true, {4, 1}},
                      FilterCase{"Apostrophe", "O'Brien", false, true, false, {2}},
                      FilterCase{"UmlautIgnoresCase", "müller", false, true, false, {3}},
                      FilterCase{"UnderscoreIsAWildcard", "M_ller", false, true, false, {3}},
                      FilterCase{"PercentIsAWildcard", "0%5", true, false, false, {5, 3}},
                      FilterCase{"NoMatch", "zzz", true, true, true, {}},
                      FilterCase{"DigitsFindTheNumberHoweverWritten", "01713333333", true, false, false, {7, 6}},
                      FilterCase{"DialledWithBlanksAndDashes", "0171-333 33", true, false, false, {7, 6}},
                      FilterCase{"PartOfTheDigits", "1713", true, false, false, {7, 6}},
                      FilterCase{"DigitsInAnotherOrder", "33330171", true, false, false, {}},
                      FilterCase{"DigitsOnlyWithNumbersTicked", "01713333333", false, true, true, {}},
                      FilterCase{"TextWithDigitsIsNoNumber", "0171 333 x", true, false, false, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

struct SameNumberCase
{
    const char* name;
    const char* countryCode;
    QString text;
    QList<int> expected;
};

class CallHistorySameNumber : public CallHistoryTest, public ::testing::WithParamInterface<SameNumberCase>
{
};

// A number typed into the filter finds every call from or to the same number under the home's country code,
// however each row writes it, and a run of its digits inside a number still finds that number.
TEST_P(CallHistorySameNumber, ListsEveryCallOfTheNumberHoweverWritten)
{
    const SameNumberCase& c = GetParam();
    SaveRegSetting("Options", "CountryCode", c.countryCode);
    // 1 to 3: one caller written three ways; 4: the same digits in Austria; 5: another Berlin number; 6: a call
    // made to the caller.
    addCall(call("030 1234567", "Anna", "4711", "", QDateTime(QDate(2026, 3, 1), QTime(8, 0))));
    addCall(call("+49 30 1234567", "Anna", "4711", "", QDateTime(QDate(2026, 3, 2), QTime(8, 0))));
    addCall(call("0049-30-1234567", "Anna", "4711", "", QDateTime(QDate(2026, 3, 3), QTime(8, 0))));
    addCall(call("+43 30 1234567", "Bert", "4711", "", QDateTime(QDate(2026, 3, 4), QTime(8, 0))));
    addCall(call("030 7654321", "Cleo", "4711", "", QDateTime(QDate(2026, 3, 5), QTime(8, 0))));
    addCall(call("4711", "Me", "+49301234567", "", QDateTime(QDate(2026, 3, 6), QTime(8, 0)), false));
    open();
    window->cbFilterNames->setChecked(false);
    window->cbFilterExtrainfo->setChecked(false);
    type(c.text);
    EXPECT_EQ(listed(), c.expected);
    EXPECT_TRUE(host.logLines.isEmpty()) << host.logLines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Forms, CallHistorySameNumber,
                         ::testing::Values(SameNumberCase{"National", "49", "0301234567", {6, 3, 2, 1}},
                                           SameNumberCase{"NationalWithBlanks", "49", "030 123 45 67", {6, 3, 2, 1}},
                                           SameNumberCase{"International", "49", "+49301234567", {6, 3, 2, 1}},
                                           SameNumberCase{"DoubleZero", "49", "0049 30 1234567", {6, 3, 2, 1}},
                                           SameNumberCase{"AnotherCountrysNumber", "49", "+43 30 1234567", {4}},
                                           SameNumberCase{"RunOfDigits", "49", "1234567", {6, 4, 3, 2, 1}},
                                           // Without a country code no country is guessed: the digits as written.
                                           SameNumberCase{"NoCountryCode", "", "0301234567", {1}}),
                         [](const ::testing::TestParamInfo<SameNumberCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CallHistoryTest, SearchBoxPlaceholderFollowsFocusAndKeys)
{
    addCall(call("0301", "Ann"));
    open();
    window->show();
    window->activateWindow();
    window->txtFilter->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(window->txtFilter, &in);
    EXPECT_EQ(window->txtFilter->text(), "");
    EXPECT_EQ(window->txtFilter->palette().color(QPalette::Text), QColor(Qt::black));
    window->txtFilter->setText("a");
    EXPECT_TRUE(window->cbFilterNames->isEnabled());

    window->txtFilter->setText("   ");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(window->txtFilter, &out);
    EXPECT_EQ(window->txtFilter->text(), "Enter search text...");
}

// Typing on after the box has been emptied with Backspace: every key goes where the focus is, and the focus
// stays in the box, so the letters filter the list again.
TEST_F(CallHistoryTest, TypingOnAfterEmptyingTheSearchBoxFiltersAgain)
{
    const int ann = addCall(call("0301", "Ann", "", "", QDateTime(QDate(2026, 3, 1), QTime(8, 0))));
    const int bob = addCall(call("0302", "Bob", "", "", QDateTime(QDate(2026, 3, 2), QTime(8, 0))));
    open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->txtFilter->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->txtFilter->hasFocus(); }));
    const auto typeAtFocus = [](const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); };
    const auto backspaceAtFocus = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace); };

    typeAtFocus("Bo");
    EXPECT_EQ(listed(), QList<int>{bob});
    backspaceAtFocus();
    backspaceAtFocus();
    EXPECT_EQ(window->txtFilter->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), window->txtFilter);
    EXPECT_EQ(listed(), QList<int>({bob, ann}));
    EXPECT_FALSE(window->cbFilterNames->isEnabled());
    typeAtFocus("An");
    EXPECT_EQ(window->txtFilter->text(), "An");
    EXPECT_EQ(window->txtFilter->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(window->cbFilterNames->isEnabled());
    EXPECT_EQ(listed(), QList<int>{ann});

    // Emptied and left: the placeholder is back.
    backspaceAtFocus();
    backspaceAtFocus();
    window->grdCalls->view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->txtFilter->hasFocus(); }));
    EXPECT_EQ(window->txtFilter->text(), "Enter search text...");
    EXPECT_EQ(listed(), QList<int>({bob, ann}));
}

TEST_F(CallHistoryTest, UntickingTheLastBoxWithASearchTextTicksNamesAgain)
{
    addCall(call("0301", "Ann"));
    open();
    type("Ann");
    window->cbFilterNumber->click();
    window->cbFilterExtrainfo->click();
    window->cbFilterNames->click();
    EXPECT_TRUE(window->cbFilterNames->isChecked());
    EXPECT_EQ(listed(), QList<int>({1}));
}

TEST_F(CallHistoryTest, ClosingStoresFiltersAndReopeningShowsThePlaceholder)
{
    addCall(call("0301", "Ann"));
    open();
    window->cbFilterNumber->setChecked(false);
    window->close();
    EXPECT_EQ(GetRegSetting("CallHistWin", "Filter", "x").toString(), "");
    EXPECT_EQ(GetRegSetting("CallHistWin", "FilterNumbers", "x").toString(), "0");
    EXPECT_EQ(GetRegSetting("CallHistWin", "FilterNames", "x").toString(), "1");
    SaveRegSetting("CallHistWin", "Filter", "Ann");
    window->ShowCallHistory();
    EXPECT_EQ(window->txtFilter->text(), "Enter search text...");
    EXPECT_FALSE(window->cbFilterNumber->isChecked());
}

TEST_F(CallHistoryTest, GroupedByDateShowsDaysAndTheTimeColumn)
{
    addCalls(6, 3);
    SaveRegSetting("grdCalls", "Groups",
                   "<Groups>\n<Group><Prop name=\"ColKey\" value=\"CallDate\"/></Group>\n</Groups>\n");
    open();
    EXPECT_EQ(window->grdCalls->groupKeys(), QStringList({"CallDate"}));
    EXPECT_FALSE(window->grdCalls->isColumnHidden(3));
    EXPECT_EQ(window->grdCalls->column(2).field, "CallDate2");
    EXPECT_EQ(window->grdCalls->rowCount(), 9);
    EXPECT_EQ(window->grdCalls->rowKind(0), grid::RowKind::GroupHeader);
}

// Sorted by any column with a click on its header, calls of one value (an unknown caller's) come newest first, as the
// list opens; grouped by day, their times say which is newest within the day. The rows were stored in another order
// than their dates.
TEST_F(CallHistoryTest, CallsOfOneValueComeNewestFirstWhateverTheSort)
{
    const auto at = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
    const int feb = addCall(call("", "", "", "", at(2026, 2, 27, 9)));
    const int nov = addCall(call("", "", "", "", at(2025, 11, 10, 10)));
    const int julAt8 = addCall(call("", "", "", "", at(2026, 7, 14, 8)));
    addCall(call("0301", "Ann", "", "", at(2026, 3, 1, 9)));
    const int julAt7 = addCall(call("", "", "", "", at(2026, 7, 14, 7)));
    const int julAt9 = addCall(call("", "", "", "", at(2026, 7, 14, 9)));
    const QList<int> newestFirst{julAt9, julAt8, julAt7, feb, nov};
    const struct
    {
        const char* column;
        int order;
        bool byDay;
    } cases[] = {
        {"Caller", 1, false},   {"Caller", 2, false}, {"Incoming", 1, false},
        {"Answered", 2, false}, {"Caller", 1, true},  {"Called", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.order == 1 ? " up" : " down") + (c.byDay ? ", by day" : ""));
        SaveRegSetting("grdCalls", "Groups",
                       c.byDay ? "<Groups>\n<Group><Prop name=\"ColKey\" value=\"CallDate\"/></Group>\n</Groups>\n"
                               : "<Groups/>\n");
        open();
        // As the user sorts: a click on the column's header, a second one for the other way.
        for (int click = 0; click < c.order; ++click)
            clickHeader(c.column);
        ASSERT_EQ(window->grdCalls->column(window->grdCalls->columnIndex(c.column)).sortOrder, c.order);
        QList<int> unknown = listed();
        unknown.removeIf([&](int id) { return !newestFirst.contains(id); });
        EXPECT_EQ(unknown, newestFirst);
        window->close();
        window.reset();
    }
}

TEST_F(CallHistoryTest, CellTextsDurationAndTodaysCalls)
{
    // One day is today for the whole test, whenever midnight comes.
    const QDate today = QDate::currentDate();
    Call named = call("0301", "Ann", "", "");
    named.duration = 25.0 / 24.0;
    addCall(named);
    addCall(call("0302", "", "", "", QDateTime(today, QTime(0, 0))));
    addCall(call("", "", "0303", "0303", QDateTime(today.addDays(-1), QTime(23, 59))));
    open();
    window->today = [today] { return today; };
    const QAbstractItemModel* model = window->grdCalls->view()->model();
    // Newest first: today's, yesterday's, then the named one.
    EXPECT_EQ(model->index(0, 5).data().toString(), "0302");
    EXPECT_EQ(model->index(1, 5).data().toString(), "(unknown)");
    EXPECT_EQ(model->index(1, 8).data().toString(), "0303");
    EXPECT_EQ(model->index(2, 5).data().toString(), QString::fromUtf16(u"\u2068Ann\u2069 (\u20680301\u2069)"));
    EXPECT_EQ(model->index(2, 4).data().toString(), "25:00:00");
    EXPECT_TRUE(model->index(0, 5).data(Qt::BackgroundRole).value<QColor>().isValid());
    EXPECT_FALSE(model->index(1, 5).data(Qt::BackgroundRole).value<QColor>().isValid());
    // Today's row in the tooltip colour; yesterday's gets no colour at all, so the list's own background shows
    // (a colour that is there but invalid is painted black).
    EXPECT_EQ(model->index(0, 5).data(Qt::BackgroundRole).value<QColor>(),
              QApplication::palette().color(QPalette::ToolTipBase));
    for (const int column : {2, 5, 8, 12})
        EXPECT_FALSE(model->index(1, column).data(Qt::BackgroundRole).isValid()) << column;
}

struct TypeAheadCase
{
    const char* name;
    int column;
    QString typed;
    // The text of the cell the list goes to.
    QString shown;

    friend void PrintTo(const TypeAheadCase& c, std::ostream* os) { *os << c.name; }
};

class CallHistoryTypeAhead : public CallHistoryTest, public ::testing::WithParamInterface<TypeAheadCase>
{
};

// Letters typed into the list are compared with what its cells show (a party's name and number, "(unknown)", a
// duration past a day, a date in the user's format), also in rows the list has not read: the oldest calls, after
// 5,000 others.
TEST_P(CallHistoryTypeAhead, ComparesWithTheTextTheCellsShow)
{
    const TypeAheadCase& c = GetParam();
    addCalls(5000);
    Call ann = call("0301", "Ann", "", "", QDateTime(QDate(2025, 6, 1), QTime(9, 0)));
    ann.duration = 25.0 / 24.0;
    addCall(ann);
    addCall(call("", "", "", "", QDateTime(QDate(2025, 6, 2), QTime(9, 0))));
    Call zoe = call("0304", "Zoe", "", "", QDateTime(QDate(2025, 6, 3), QTime(9, 0)));
    zoe.duration = 90.0 / 86400.0;
    addCall(zoe);
    open();
    QTreeView* view = window->grdCalls->view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, c.column));
    const int interval = QApplication::keyboardInputInterval();
    // Every letter typed here falls within one word, however slow the machine.
    QApplication::setKeyboardInputInterval(600000);
    for (const QChar letter : c.typed) {
        const auto key = Qt::Key(letter.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, view, key, QString(letter), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, view, key, QString(letter), Qt::NoModifier);
    }
    QApplication::setKeyboardInputInterval(interval);
    QString shown = view->currentIndex().data().toString();
    shown.removeIf([](QChar ch) { return ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069; });
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CallHistoryTypeAhead,
    ::testing::Values(TypeAheadCase{"NameAndNumber", 5, "ann (0", "Ann (0301)"},
                      TypeAheadCase{"NoPartyAtAll", 5, "(unk", "(unknown)"},
                      TypeAheadCase{"Duration", 4, "00:01:3", "00:01:30"},
                      TypeAheadCase{"DurationPastADay", 4, "25", "25:00:00"},
                      TypeAheadCase{
                          "Date", 2,
                          grid::GridModel::formatValue(grid::ColumnType::Date, QStringLiteral("2025-06-03T09:00:00")),
                          grid::GridModel::formatValue(grid::ColumnType::Date, QStringLiteral("2025-06-03T09:00:00"))}),
    [](const ::testing::TestParamInfo<TypeAheadCase>& info) { return std::string(info.param.name); });

struct GroupHeaderCase
{
    const char* name;
    const char* column;
    QString callerId, callerName, calledId, calledName;
    std::string party;  // what the group's rows show of the party
    std::string header; // what the group's header reads
};

class CallHistoryGroupHeader : public CallHistoryTest, public ::testing::WithParamInterface<GroupHeaderCase>
{
};

// Grouped by a party, a group's header names the party as the group's rows do.
TEST_P(CallHistoryGroupHeader, ReadsAsItsRows)
{
    const GroupHeaderCase& c = GetParam();
    for (int i = 0; i < 3; ++i)
        addCall(
            call(c.callerId, c.callerName, c.calledId, c.calledName, QDateTime(QDate(2026, 3, 1 + i), QTime(8, 0))));
    addCall(call("0999", "Other", "0888", "Elsewhere", QDateTime(QDate(2026, 3, 9), QTime(8, 0))));
    SaveRegSetting("grdCalls", "Groups",
                   QString("<Groups>\n<Group><Prop name=\"ColKey\" value=\"%1\"/></Group>\n</Groups>\n").arg(c.column));
    open();
    const int column = window->grdCalls->columnIndex(c.column);
    ASSERT_EQ(window->grdCalls->groupKeys(), QStringList{c.column});
    const QAbstractItemModel* model = window->grdCalls->view()->model();
    bool found = false;
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex header = model->index(g, 0);
        if (model->rowCount(header) != 3)
            continue;
        found = true;
        // What is seen: the isolates around names and numbers show nothing.
        const auto seen = [](QString text) {
            text.removeIf([](QChar ch) { return ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069; });
            return text.toStdString();
        };
        EXPECT_EQ(seen(header.data().toString()), c.header);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(seen(model->index(row, column, header).data().toString()), c.party) << row;
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Parties, CallHistoryGroupHeader,
    ::testing::Values(
        GroupHeaderCase{"CalleeUnknown", "Called", "0301", "Ann", "", "", "(unknown)", "Callee: (unknown) (3)"},
        GroupHeaderCase{"CallerUnknown", "Caller", "", "", "4711", "", "(unknown)", "Caller: (unknown) (3)"},
        GroupHeaderCase{"NameAndNumber", "Called", "0301", "", "4711", "Office", "Office (4711)",
                        "Callee: Office (4711) (3)"},
        GroupHeaderCase{"NumberOnly", "Caller", "0301", "", "4711", "", "0301", "Caller: 0301 (3)"},
        GroupHeaderCase{"NameIsTheNumber", "Caller", "0301", "0301", "", "", "0301", "Caller: 0301 (3)"}),
    [](const ::testing::TestParamInfo<GroupHeaderCase>& info) { return std::string(info.param.name); });

// A date column dropped on the group-by box makes groups of days straight away, never first a group of every
// call (a year of calls made the window wait for seconds).
TEST_F(CallHistoryTest, DroppingTheDateColumnGroupsByDayAtOnce)
{
    addCalls(60, 3);
    open();
    const QAbstractItemModel* model = window->grdCalls->view()->model();
    QList<int> groupsRead;
    QObject::connect(model, &QAbstractItemModel::modelReset, window.get(), [&] { groupsRead << model->rowCount(); });
    emit window->grdCalls->groupByBox()->groupRequested("CallDate");
    settle();
    ASSERT_EQ(window->grdCalls->groupKeys(), QStringList{"CallDate"});
    ASSERT_FALSE(groupsRead.isEmpty());
    for (const int groups : groupsRead)
        EXPECT_EQ(groups, 3);
    EXPECT_EQ(window->grdCalls->rowCount(), 63);
    EXPECT_FALSE(window->grdCalls->isColumnHidden(3));
}

struct UngroupCase
{
    const char* name;
    const char* column;
};

class CallHistoryUngroup : public CallHistoryTest, public ::testing::WithParamInterface<UngroupCase>
{
};

// Taking a grouping away (the x on its chip) leaves the calls in date order, newest first, and so they come back
// at the next opening.
TEST_P(CallHistoryUngroup, ListsTheCallsNewestFirst)
{
    const UngroupCase& c = GetParam();
    // The later a day, the earlier in it its call (ordered by the time of day, the oldest would lead), and the
    // later its callee's number (ordered by callee, the oldest would lead too).
    QList<int> newestFirst;
    for (int day = 1; day <= 4; ++day)
        newestFirst.prepend(
            addCall(call("030" + QString::number(day), "Day " + QString::number(day), "47" + QString::number(day), "",
                         QDateTime(QDate(2026, 3, day), QTime(23 - 5 * day, 59, 59)))));
    SaveRegSetting("grdCalls", "Groups",
                   QString("<Groups>\n<Group><Prop name=\"ColKey\" value=\"%1\"/></Group>\n</Groups>\n").arg(c.column));
    open();
    ASSERT_EQ(window->grdCalls->groupKeys(), QStringList{c.column});
    // Stored as an earlier session left it.
    window->close();
    open();
    auto* remove = window->grdCalls->groupByBox()
                       ->findChild<QWidget*>(QString("group_") + c.column)
                       ->findChild<QToolButton*>("remove");
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    EXPECT_TRUE(window->grdCalls->groupKeys().isEmpty());
    EXPECT_EQ(listed(), newestFirst);
    window->close();
    open();
    EXPECT_EQ(listed(), newestFirst);
}

INSTANTIATE_TEST_SUITE_P(Groupings, CallHistoryUngroup,
                         ::testing::Values(UngroupCase{"Date", "CallDate"}, UngroupCase{"Callee", "Called"}),
                         [](const ::testing::TestParamInfo<UngroupCase>& info) {
                             return std::string(info.param.name);
                         });

struct DeleteCase
{
    const char* name;
    int calls;
    qint64 first, last;
};

class CallHistoryDelete : public CallHistoryTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// The question says how many calls go; afterwards nothing is selected, so a second Delete has nothing to
// ask about.
TEST_P(CallHistoryDelete, AsksWithTheCountAndLeavesNothingSelected)
{
    const DeleteCase& c = GetParam();
    addCalls(c.calls);
    open();
    window->grdCalls->addSelectionRange(c.first, c.last);
    window->grdCalls->setCurrentRow(c.first);
    const qint64 count = c.last - c.first + 1;
    window->btnDeleteSelected_Click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(
        boxes.shown().at(0).request.prompt,
        "Are you sure to DELETE the selected call(s)?\n\n" +
            (count == 1 ? QString("1 call will be deleted.") : QLocale().toString(count) + " calls will be deleted."));
    EXPECT_EQ(host.calls->execute("SELECT count(*) FROM Calls").value(0).toLongLong(), c.calls - count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->tmrResetSel->isActive(); }));
    EXPECT_TRUE(window->grdCalls->selectionRanges().isEmpty());
    EXPECT_LT(window->grdCalls->currentRow(), 0);

    window->btnDeleteSelected_Click();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(host.calls->execute("SELECT count(*) FROM Calls").value(0).toLongLong(), c.calls - count);
}

INSTANTIATE_TEST_SUITE_P(Selections, CallHistoryDelete,
                         ::testing::Values(DeleteCase{"OneCall", 5, 2, 2}, DeleteCase{"SomeCalls", 10, 3, 6},
                                           DeleteCase{"ThousandsOfCalls", 9000, 0, 4227}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(CallHistoryTest, SelectionStaysOnTheSameCallsWhenACallIsStored)
{
    addCalls(10);
    open();
    window->grdCalls->addSelectionRange(0, 0);
    window->grdCalls->addSelectionRange(3, 3);
    const QList<int> before = selectedIds();
    addCall(call("0999", "New", "", "", QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    window->ShowCallHistory();
    settle();
    EXPECT_EQ(selectedIds(), before);
    EXPECT_EQ(window->selectedRowMemory(), QList<qint64>({3, 0}));
}

TEST_F(CallHistoryTest, PositionsOfCallsThatAreGoneKeepThePositionRule)
{
    addCalls(5);
    open();
    window->grdCalls->addSelectionRange(1, 1);
    window->grdCalls->addSelectionRange(4, 4);
    // Both calls go elsewhere; the list shrinks to 3 rows: position 1 is selected again, 4 is dropped.
    host.calls->executeCommand("DELETE FROM Calls WHERE CallID IN (4, 1)");
    window->ShowCallHistory();
    settle();
    EXPECT_EQ(window->grdCalls->selectionRanges(), (QList<QPair<qint64, qint64>>{{1, 1}}));
}

TEST_F(CallHistoryTest, FortyThousandSelectedRowsAreSelectedAgain)
{
    addCalls(40000);
    open();
    window->grdCalls->addSelectionRange(0, 39999);
    addCall(call("0999", "New", "", "", QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    window->ShowCallHistory();
    settle();
    EXPECT_EQ(window->grdCalls->selectionRanges(), (QList<QPair<qint64, qint64>>{{1, 40000}}));
}

TEST_F(CallHistoryTest, DeleteRemovesTheSelectedShownCallsOnly)
{
    addCalls(9, 3);
    SaveRegSetting("Warnings", "DontAskDeleteCallsFromHist", "1");
    SaveRegSetting("grdCalls", "Groups",
                   "<Groups>\n<Group><Prop name=\"ColKey\" value=\"CallDate\"/></Group>\n</Groups>\n");
    open();
    ASSERT_EQ(window->grdCalls->rowCount(), 12);
    // The middle day collapsed inside a selection spanning all three days.
    window->grdCalls->setRowExpanded(4, false);
    window->grdCalls->addSelectionRange(0, window->grdCalls->rowCount() - 1);
    window->grdCalls->setCurrentRow(1);
    window->btnDeleteSelected_Click();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(host.calls->execute("SELECT count(*) FROM Calls").value(0).toInt(), 3);
    // The three calls left are those of the collapsed day, which stays collapsed.
    EXPECT_EQ(window->grdCalls->dataRowCount(), 3);
    EXPECT_EQ(window->grdCalls->rowCount(), 1);
}

TEST_F(CallHistoryTest, OneListedCallCanBeOpenedAndDeleted)
{
    const int id = addCall(call("0301", "Ann"));
    open();
    window->grdCalls->setCurrentRow(0);
    window->grdCalls->addSelectionRange(0, 0);
    window->grdCalls_RowDoubleClicked();
    ASSERT_NE(window->detailsWindow(), nullptr);
    EXPECT_EQ(window->detailsWindow()->callId(), id);
    window->detailsWindow()->close();

    window->grdCalls_KeyPressed(Qt::Key_Delete);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().at(0).request.prompt,
              "Are you sure to DELETE the selected call(s)?\n\n1 call will be deleted.");
    EXPECT_EQ(GetRegSetting("Warnings", "DontAskDeleteCallsFromHist", "x").toString(), "0");
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(CallHistoryTest, OtherKeysAndNoDeleteNothing)
{
    addCalls(3);
    open();
    window->grdCalls->setCurrentRow(0);
    window->grdCalls->addSelectionRange(0, 2);
    window->grdCalls_KeyPressed(Qt::Key_A);
    EXPECT_TRUE(boxes.shown().isEmpty());
    boxes.answer(msgbox::vbNo);
    window->grdCalls_KeyPressed(Qt::Key_Delete);
    EXPECT_EQ(listed().size(), 3);
    EXPECT_EQ(GetRegSetting("Warnings", "DontAskDeleteCallsFromHist", "x").toString(), "x");
}

TEST_F(CallHistoryTest, ClearListEmptiesTheTableAfterItsQuestion)
{
    addCalls(3);
    open();
    window->mnuClearHist_Click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().at(0).request.prompt, "Do you really want to clear the list of calls?");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CallHistoryTest, ARefreshThatFailsIsLoggedAndKeepsTheList)
{
    addCalls(2);
    open();
    host.calls->executeCommand("ALTER TABLE Calls DROP COLUMN CallerExtra");
    type("x");
    ASSERT_FALSE(host.logLines.isEmpty());
    EXPECT_TRUE(host.logLines.last().startsWith("Error in CallHistory.RefreshGrid(): "));
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(CallHistoryTest, TooltipDescribesTheCall)
{
    Call answered = call("0301", "Ann", "4711", "Office", QDateTime(QDate(2026, 3, 5), QTime(10, 0)), true, true);
    answered.end = "2026-03-05T10:01:15";
    answered.callerExtra = "VIP";
    addCall(answered);
    addCall(call("0302", "", "4711", "", QDateTime(QDate(2026, 3, 4), QTime(10, 0)), false, true));
    open();
    QString text = "grid's own";
    window->grdCalls_TooltipRequest(0, text);
    EXPECT_EQ(text, "");
    ASSERT_NE(window->tooltip(), nullptr);
    EXPECT_EQ(window->tooltip()->Title(), "Incoming call");
    EXPECT_TRUE(window->tooltip()->TipText().contains(basFuncs::FormatDuration(75)));
    EXPECT_TRUE(window->tooltip()->TipText().contains("Caller: 0301\r\nAnn\r\nVIP"));
    window->grdCalls_TooltipRequest(1, text);
    EXPECT_EQ(window->tooltip()->Title(), "Outgoing call");
    EXPECT_TRUE(window->tooltip()->TipText().contains("Not answered"));
}

// A stored duration that is no whole number of seconds (the end is stored to the second, the duration is not):
// the column, the tooltip and the call details all round it the same way.
TEST_F(CallHistoryTest, ColumnAndTooltipShowTheSameSeconds)
{
    Call answered = call("0301", "Ann", "4711", "", QDateTime(QDate(2026, 3, 5), QTime(10, 0)), true, true);
    answered.end = "2026-03-05T10:00:22";
    answered.duration = 22.6 / 86400.0;
    addCall(answered);
    open();
    EXPECT_EQ(window->grdCalls->view()->model()->index(0, 4).data().toString(), "00:00:23");
    QString text;
    window->grdCalls_TooltipRequest(0, text);
    ASSERT_NE(window->tooltip(), nullptr);
    EXPECT_TRUE(window->tooltip()->TipText().contains("Duration: " + basFuncs::FormatDuration(23)))
        << window->tooltip()->TipText().toStdString();
}

TEST_F(CallHistoryTest, TwoRefreshesBeforeTheRestoreKeepTheSelection)
{
    addCalls(5);
    open();
    window->grdCalls->addSelectionRange(2, 2);
    const QList<int> before = selectedIds();
    addCall(call("0999", "New", "", "", QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    window->ShowCallHistory();
    window->ShowCallHistory();
    settle();
    EXPECT_EQ(selectedIds(), before);
}

TEST_F(CallHistoryTest, TheCurrentRowStaysOnItsCallWhenTheListIsRefreshed)
{
    // As after the details' Ok saved a changed call: the list is read again while its window shows.
    addCalls(6);
    open();
    window->grdCalls->addSelectionRange(3, 3);
    window->grdCalls->setCurrentRow(3);
    const int current = window->grdCalls->cellValue(3, 0).toInt();
    addCall(call("0999", "New", "", "", QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    window->ShowCallHistory();
    settle();
    const qint64 row = window->grdCalls->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(window->grdCalls->cellValue(row, 0).toInt(), current);
    EXPECT_EQ(selectedIds(), QList<int>({current}));
    // Opening the details opens that call.
    window->btnCallDetails_Click();
    ASSERT_NE(window->detailsWindow(), nullptr);
    EXPECT_EQ(window->detailsWindow()->callId(), current);
}

TEST_F(CallHistoryTest, HeadersReadAsWordsAndDatesShowWhole)
{
    addCall(call("0301", "Ann", "", "", QDateTime(QDate(2026, 12, 14), QTime(23, 58, 58))));
    open();
    const QAbstractItemModel* model = window->grdCalls->view()->model();
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Date/Time");
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "Duration");

    // A cell's text is cut when it and the margins on either side are wider than its column.
    const auto fits = [this] {
        QTreeView* view = window->grdCalls->view();
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const QString shown = view->model()->index(0, 2).data().toString();
        return view->fontMetrics().horizontalAdvance(shown) + margins <= view->header()->sectionSize(2);
    };
    EXPECT_TRUE(fits());
    // A layout stored with a narrower column (as earlier versions stored it) does not cut it either.
    window->grdCalls->setColumnWidth(2, 40);
    window->close();
    open();
    EXPECT_TRUE(fits());

    // Nor is a header's caption cut: the narrow check-mark columns are as wide as "Incoming" and "Answered".
    QHeaderView* header = window->grdCalls->view()->header();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < window->grdCalls->columnCount(); ++c) {
        if (window->grdCalls->isColumnHidden(c))
            continue;
        const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + margins, header->sectionSize(c))
            << caption.toStdString();
    }
}
