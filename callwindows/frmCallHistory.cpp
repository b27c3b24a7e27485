/*
 * Lists the stored calls of table Calls in a grouping grid, filtered by text typed into the box in
 * the caller's and callee's names, numbers or extra text. It also deletes the selected calls or
 * all of them, shows a tooltip for a call and opens the details window for one. The constructor
 * builds the controls and the grid's hooks once. ShowCallHistory runs Form_Load when the window is
 * not loaded, restores its place and calls RefreshGrid. RefreshGrid gives the grid a new
 * SqlRowSource and starts tmrResetSel, whose next tick selects the remembered calls again by key.
 * closeEvent saves the settings and marks the window unloaded, and instance() keeps one shared
 * window.
 */
#include "callwindows/frmCallHistory.h"

#include "callwindows/CallWindowsHost.h"
#include "callwindows/GridLayoutStore.h"
#include "callwindows/frmCallDetails.h"
#include "common/CTooltip.h"
#include "common/CallerDisplayText.h"
#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/Form_ControlPos.h"
#include "common/LocGuru.h"
#include "common/MsgBoxes.h"
#include "common/NumberRule.h"
#include "common/NumberSearch.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/TooltipWindow.h"
#include "common/WindowPlacement.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValues.h"
#include "platform/db/TextFunctions.h"
#include "platform/db/Transaction.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GroupingGrid.h"
#include "platform/grid/SqlRowSource.h"
#include "platform/msgbox/MsgBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace {

// kSection holds the window's place and filter settings. The "Groups" setting under kLayoutSection
// is searched for kDateGrouping to tell whether the calls are grouped by date.
const QString kSection = QStringLiteral("CallHistWin");
const QString kLayoutSection = QStringLiteral("grdCalls");
const QString kDateGrouping = QStringLiteral("<Prop name=\"ColKey\" value=\"CallDate\"");
// The placeholder is real text in the box, greyed. eventFilter paints it black again when the box
// takes the focus.
const QColor kPlaceholderColor(0x90, 0x90, 0x90);
// Grid placement in twips, turned into pixels by placeTwips. ShowCallHistory also sizes the window
// from these values: kGridWidth + kGridLeft + 400 twips wide.
constexpr int kGridLeft = 180;
constexpr int kGridTop = 765;
constexpr int kGridWidth = 8250;
constexpr int kGridHeight = 5550;

// Column positions (from 0) and the source's fields, in the order the rows give them.
enum Column
{
    // The position of each grid column, in the order callColumns lists them. The hooks and
    // cellValue index columns by these values.
    colCallID,
    colCallerImage,
    colCallDate,
    colCallTime,
    colCallDuration,
    colCaller,
    colCallerID,
    colCallerName,
    colCalled,
    colCalledID,
    colCalledName,
    colIncoming,
    colAnswered,
    colCallerGuid,
};
enum Field
{
    // The index of each value in a row, in the order callFields lists them. These differ from the
    // column positions: the picture column has no field and CallDate2 has no column, so fCallDate
    // is 1 while colCallDate is 2.
    fCallID,
    fCallDate,
    fCallDate2,
    fCallTime,
    fCallDuration2,
    fCaller,
    fCallerID,
    fCallerName,
    fCalled,
    fCalledID,
    fCalledName,
    fIncoming,
    fAnswered,
    fCallerGuid,
};

// Translates through ProgramLocGuru; each "%s" in the text takes the next entry of params.
QString tr_(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

// Twips to whole pixels, rounded. At 15 twips per pixel, for example, 1200 twips give 80 pixels.
int pxX(double twips)
{
    return int(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

int pxY(double twips)
{
    return int(std::lround(twips / basFuncs::TwipsPerPixelY()));
}

// Sets a widget's geometry from twips, with each value converted on its own axis.
void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(pxX(left), pxY(top), pxX(width), pxY(height));
}

// One entry per Column value, in the same order. CallerImage, Caller and Called have an empty
// field; the cell-text hook in the constructor builds the party columns' text.
QList<grid::GridColumn> callColumns()
{
    using grid::ColumnType;
    return {
        {"CallID", "Field2", "CallID", ColumnType::Integer, pxX(1200), true, 0, 0},
        {"CallerImage", "Image", "", ColumnType::Picture, pxX(300), true, 0, 0},
        {"CallDate", "Date/Time", "CallDate", ColumnType::Date, pxX(1200), false, 2, 5},
        {"CallTime", "Time", "CallTime", ColumnType::Time, pxX(1005), true, 2, 5},
        {"CallDuration", "Duration", "CallDuration2", ColumnType::Text, pxX(1200), false, 0, 0},
        {"Caller", "Caller", "", ColumnType::Text, pxX(3000), false, 0, 4},
        {"CallerID", "CallerID", "CallerID", ColumnType::Text, pxX(1200), true, 0, 3},
        {"CallerName", "Name of caller", "CallerName", ColumnType::Text, pxX(1200), true, 0, 3},
        {"Called", "Callee", "", ColumnType::Text, pxX(3000), false, 0, 4},
        {"CalledID", "CalledID", "CalledID", ColumnType::Text, pxX(1200), true, 0, 0},
        {"CalledName", "Called name", "CalledName", ColumnType::Text, pxX(1200), true, 0, 0},
        {"Incoming", "Incoming", "Incoming", ColumnType::Boolean, pxX(795), false, 0, 0},
        {"Answered", "Answered", "Answered", ColumnType::Boolean, pxX(795), false, 0, 0},
        {"CallerGuid", "CallerGuid", "CallerGuid", ColumnType::Text, pxX(1200), true, 0, 0},
    };
}

// The fields of table Calls as the list reads them; dates and times are cut in SQL, formatted in C++.
QList<grid::SqlRowSource::Field> callFields()
{
    // A party sorts and groups by the text its cell shows: the name alone when there is no number, the number
    // alone when there is no name or the name is the number, else the name and the number in parentheses; empty
    // (shown as "(unknown)") when there is neither.
    const QString party = QStringLiteral("CASE WHEN coalesce(%2, '') = '' THEN coalesce(%1, '') "
                                         "WHEN coalesce(%1, '') = '' OR %1 = %2 THEN %2 "
                                         "ELSE %1 || ' (' || %2 || ')' END");
    // COLLATE NOCASE sorts "anna" and "Anna" together. %1 is the name field and %2 the number
    // field: name "Anna" with number "123" sorts as "Anna (123)", and a name equal to its number
    // sorts as the number alone.
    const QString partyOrder = party + QStringLiteral(" COLLATE NOCASE");
    // What a party's cell shows, for the letters typed into the list.
    QString unknown = tr_(QStringLiteral("(unknown)"));
    // The translated text is spliced into an SQL string literal, so each apostrophe is doubled to
    // keep the literal closed.
    unknown.replace(QLatin1Char('\''), QStringLiteral("''"));
    // With both name and number empty, the shown text is the translated "(unknown)"; otherwise it
    // is the same text the party sorts by.
    const QString partyShown = QStringLiteral("CASE WHEN coalesce(%1, '') = '' AND coalesce(%2, '') = '' THEN '") +
                               unknown + QStringLiteral("' ELSE ") + party + QStringLiteral(" END");
    // A duration as its cell shows it: hours:minutes:seconds of the fraction of days, empty when there is none.
    const QString seconds = QStringLiteral("CAST(round(CallDuration * 86400) AS INTEGER)");
    // Only a numeric duration from 0 up to below 1000000 days is formatted. For example, 0.0425
    // days is 3672 seconds: 3672 / 3600 = 1, 3672 / 60 % 60 = 1, 3672 % 60 = 12, which gives
    // "01:01:12".
    const QString durationShown =
        QStringLiteral("CASE WHEN typeof(CallDuration) IN ('integer', 'real') AND CallDuration >= 0 AND "
                       "CallDuration < 1000000 THEN printf('%02d:%02d:%02d', ") +
        seconds + QStringLiteral(" / 3600, ") + seconds + QStringLiteral(" / 60 % 60, ") + seconds +
        QStringLiteral(" % 60) ELSE '' END");
    // Caller and Called select NULL because their cells are built from the ID and name fields.
    // Their third entry gives the sort text and the fourth the shown text; CallDuration2 has only
    // a shown text.
    return {
        {"CallID", "CallID", {}},
        {"CallDate", "CallDate", {}},
        {"CallDate2", "date(CallDate)", {}},
        {"CallTime", "time(CallDate)", {}},
        {"CallDuration2", "CallDuration", {}, durationShown},
        {"Caller", "NULL", partyOrder.arg("CallerName", "CallerID"), partyShown.arg("CallerName", "CallerID")},
        {"CallerID", "CallerID", {}},
        {"CallerName", "CallerName", {}},
        {"Called", "NULL", partyOrder.arg("CalledName", "CalledID"), partyShown.arg("CalledName", "CalledID")},
        {"CalledID", "CalledID", {}},
        {"CalledName", "CalledName", {}},
        {"Incoming", "Incoming", {}},
        {"Answered", "Answered", {}},
        {"CallerGuid", "CallerGUID", {}},
    };
}

// A duration stored as a fraction of days, shown as hours:minutes:seconds; the hours go past 24.
QString durationText(const QVariant& days)
{
    // A missing duration shows an empty cell.
    if (days.isNull())
        return QString();
    // The seconds come from the stored value alone, with no start or end given. A negative result
    // shows an empty cell.
    const qint64 seconds = basFuncs::CallDurationSeconds(days, QDateTime(), QDateTime());
    if (seconds < 0)
        return QString();
    // Hours are not wrapped at 24: 1.5 days is 129600 seconds, which shows as "36:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A NULL value becomes an empty string rather than the QVariant's conversion of null.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Draws a 20×20 icon on a transparent ground: a red cross for delete, or a blue sheet with three
// lines for details.
QPixmap drawnIcon(bool cross)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (cross) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3));
        p.drawLine(5, 5, 15, 15);
        p.drawLine(15, 5, 5, 15);
    } else {
        p.setPen(QPen(QColor(0x20, 0x50, 0xa0), 2));
        p.drawRect(3, 2, 14, 16);
        p.drawLine(6, 7, 14, 7);
        p.drawLine(6, 11, 14, 11);
        p.drawLine(6, 15, 11, 15);
    }
    return pixmap;
}

// A function-local static QPointer. It turns null when the window is destroyed, so instance() then
// makes a new one.
QPointer<frmCallHistory>& defaultInstance()
{
    static QPointer<frmCallHistory> window;
    return window;
}

} // namespace

// A null host falls back to the program's registered host, as frmCallDetails does.
frmCallHistory::frmCallHistory(CallWindowsHost* host, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_host(host ? host : &callwindows::host())
{
    setObjectName(QStringLiteral("frmCallHistory"));
    setWindowTitle(QStringLiteral("Latest calls"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(central);

    btnDeleteSelected = new QToolButton(central);
    btnDeleteSelected->setObjectName(QStringLiteral("btnDeleteSelected"));
    btnDeleteSelected->setToolTip(QStringLiteral("Delete selected calls"));
    btnDeleteSelected->setIcon(drawnIcon(true));
    btnCallDetails = new QToolButton(central);
    btnCallDetails->setObjectName(QStringLiteral("btnCallDetails"));
    btnCallDetails->setToolTip(QStringLiteral("Show details of selected call"));
    btnCallDetails->setIcon(drawnIcon(false));
    Label1 = new QLabel(QStringLiteral("Filter"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtFilter = new QLineEdit(central);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setToolTip(
        QStringLiteral("Enter the filter criteria to filter the list below. Empty field shows all calls"));
    cbFilterNumber = new QCheckBox(QStringLiteral("Numbers"), central);
    cbFilterNumber->setObjectName(QStringLiteral("cbFilterNumber"));
    cbFilterNumber->setToolTip(QStringLiteral("Filter the calls where the Numbers contain the filterstring"));
    cbFilterNames = new QCheckBox(QStringLiteral("Names"), central);
    cbFilterNames->setObjectName(QStringLiteral("cbFilterNames"));
    cbFilterNames->setToolTip(QStringLiteral("Filter the calls where the Names contain the filterstring"));
    cbFilterExtrainfo = new QCheckBox(QStringLiteral("Extra info"), central);
    cbFilterExtrainfo->setObjectName(QStringLiteral("cbFilterExtrainfo"));
    cbFilterExtrainfo->setToolTip(
        QStringLiteral("Filter the calls where the extra information contains the filterstring"));
    grdCalls = new grid::GroupingGrid(central);
    grdCalls->setObjectName(QStringLiteral("grdCalls"));
    QList<grid::GridColumn> columns = callColumns();
    // Grouped, the calls fall into days at once: grouped by date and time, a year of calls would first make a
    // group of every call.
    columns[colCallDate].groupField = QStringLiteral("CallDate2");
    grdCalls->setColumns(columns);
    // Whatever grouping is taken away, the calls are listed newest first again.
    grdCalls->setOrderAfterUngrouping(QStringLiteral("CallDate"), 2);
    grdCalls->setGroupByPrompt(QStringLiteral("Drop column header here to group by that column"));
    // The timer is started by RefreshGrid and stopped by its own handler, so it fires once. Its
    // tick comes after the current event finishes, when the grid already has its new source.
    tmrResetSel = new QTimer(this);
    tmrResetSel->setObjectName(QStringLiteral("tmrResetSel"));
    tmrResetSel->setInterval(1);

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuClearHist = mnuFile->addAction(QStringLiteral("&Clear list"));
    mnuClearHist->setObjectName(QStringLiteral("mnuClearHist"));
    mnuFile->addSeparator();
    mnuCloseWin = mnuFile->addAction(QStringLiteral("&Close"));
    mnuCloseWin->setObjectName(QStringLiteral("mnuCloseWin"));
    menuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    mnuHelpCallHist = menuHelp->addAction(QStringLiteral("&Call history"));
    mnuHelpCallHist->setObjectName(QStringLiteral("mnuHelpCallHist"));
    mnuHelpIndex = menuHelp->addAction(QStringLiteral("&Index"));
    mnuHelpIndex->setObjectName(QStringLiteral("mnuHelpIndex"));

    // Positions in twips. The check boxes get 60 twips more than their caption height.
    placeTwips(btnDeleteSelected, 180, 180, 400, 400);
    placeTwips(btnCallDetails, 600, 180, 400, 400);
    placeTwips(Label1, 4920, 120, 1125, 225);
    placeTwips(txtFilter, 6150, 60, 2295, 315);
    placeTwips(cbFilterNumber, 3600, 405, 1305, 195 + 60);
    placeTwips(cbFilterNames, 4950, 405, 1305, 195 + 60);
    placeTwips(cbFilterExtrainfo, 6270, 405, 2160, 195 + 60);
    placeTwips(grdCalls, kGridLeft, kGridTop, kGridWidth, kGridHeight);

    // Only the duration and party columns get their text here. Every other column keeps the grid's
    // own formatting of the field.
    grdCalls->setCellTextHook([](const QVariantList& row, int column, QString& shown) {
        switch (column) {
        case colCallDuration:
            shown = durationText(row.value(fCallDuration2));
            break;
        case colCaller:
            // The party's number and name become the shown text. The same function serves the
            // callee in the next case.
            shown = basSingle::CallerDisplayText(text(row.value(fCallerID)), text(row.value(fCallerName)));
            break;
        case colCalled:
            shown = basSingle::CallerDisplayText(text(row.value(fCalledID)), text(row.value(fCalledName)));
            break;
        default:
            break;
        }
    });
    // Only the date part of CallDate, in "yyyy-MM-dd" form, is compared. A value that does not
    // parse gives no colour.
    grdCalls->setRowBackgroundHook([this](const QVariantList& row) {
        // Today's calls (and any dated later) stand out in the tooltip colour.
        const QDate day = QDate::fromString(text(row.value(fCallDate)).left(10), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && day >= today())
            return QApplication::palette().color(QPalette::ToolTipBase);
        return QColor();
    });
    // An empty group value arises when both name and number are empty, matching partyShown in
    // callFields.
    grdCalls->setGroupTextHook([](int column, QString& shown) {
        // A group of calls without either party's name and number reads as its rows do.
        if ((column == colCaller || column == colCalled) && shown.isEmpty())
            shown = tr_(QStringLiteral("(unknown)"));
    });
    // The grid asks this window for a row's tooltip; the handler builds a CTooltip instead of
    // using the plain text.
    grdCalls->tooltipHook = [this](qint64 row, QString& shown) { grdCalls_TooltipRequest(row, shown); };

    connect(btnCallDetails, &QToolButton::clicked, this, [this] { btnCallDetails_Click(); });
    connect(btnDeleteSelected, &QToolButton::clicked, this, [this] { btnDeleteSelected_Click(); });
    connect(cbFilterNumber, &QCheckBox::clicked, this, [this] { cbFilter_Click(); });
    connect(cbFilterNames, &QCheckBox::clicked, this, [this] { cbFilter_Click(); });
    connect(cbFilterExtrainfo, &QCheckBox::clicked, this, [this] { cbFilter_Click(); });
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { txtFilter_Change(); });
    // eventFilter swaps the placeholder in and out as the box gains and loses the focus.
    txtFilter->installEventFilter(this);
    connect(tmrResetSel, &QTimer::timeout, this, [this] { tmrResetSel_Timer(); });
    connect(grdCalls, &grid::GroupingGrid::rowDoubleClicked, this, [this] { grdCalls_RowDoubleClicked(); });
    // The key arrives by reference; only Delete does anything, in grdCalls_KeyPressed.
    connect(grdCalls, &grid::GroupingGrid::keyPressed, this,
            [this](int& key, Qt::KeyboardModifiers) { grdCalls_KeyPressed(key); });
    connect(grdCalls, &grid::GroupingGrid::groupingChanged, this, [this] { grdCalls_GroupingChanged(); });
    connect(mnuClearHist, &QAction::triggered, this, [this] { mnuClearHist_Click(); });
    connect(mnuCloseWin, &QAction::triggered, this, [this] { close(); });
    connect(mnuHelpCallHist, &QAction::triggered, this, [] { basCalindo::OpenHelp(QStringLiteral("callhistory")); });
    connect(mnuHelpIndex, &QAction::triggered, this, [] { basCalindo::OpenHelp(QStringLiteral("index")); });
}

frmCallHistory::~frmCallHistory() = default;

// Creates the shared window on first use, with the registered host's window as parent. Later calls
// return the same window until it is destroyed.
frmCallHistory* frmCallHistory::instance()
{
    QPointer<frmCallHistory>& window = defaultInstance();
    if (!window)
        window = new frmCallHistory(nullptr, callwindows::host().hostWindow());
    return window;
}

frmCallDetails* frmCallHistory::detailsWindow() const
{
    return m_details;
}

// Unlike instance(), this never creates a window and may return null.
frmCallHistory* frmCallHistory::existing()
{
    return defaultInstance();
}

QString frmCallHistory::placeholder() const
{
    return tr_(QStringLiteral("Enter search text..."));
}

// Every comparison of the box's text with placeholder() treats this text as no filter. Setting it
// fires textChanged and therefore txtFilter_Change.
void frmCallHistory::showPlaceholder()
{
    QPalette palette = txtFilter->palette();
    palette.setColor(QPalette::Text, kPlaceholderColor);
    txtFilter->setPalette(palette);
    txtFilter->setText(placeholder());
}

// Gives the date column room for the widest month in the user's date format.
void frmCallHistory::fitDateColumn()
{
    // The widest date and time of the user's format (month names differ in width), with the margins the list
    // keeps on either side of a cell's text.
    const QFontMetrics metrics(grdCalls->view()->font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        // A sample stored value for each month, formatted the way the grid formats Date cells.
        const QString stored = QStringLiteral("2026-%1-28 23:58:58").arg(month, 2, 10, QLatin1Char('0'));
        widest =
            std::max(widest, metrics.horizontalAdvance(grid::GridModel::formatValue(grid::ColumnType::Date, stored)));
    }
    // The view's focus-frame margin plus one pixel, counted once on each side of the text.
    const int margin =
        grdCalls->view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdCalls->view()) + 1;
    grdCalls->setColumnMinimumWidth(colCallDate, widest + 2 * margin + 2);
}

// m_loaded is set first so a close after a failed load still saves. bFormLoaded is set last, so
// the placeholder, the boxes and txtFilter_Change below do not refresh the grid while the window
// loads.
void frmCallHistory::Form_Load()
{
    m_loaded = true;
    try {
        FormTranslator(ProgramLocGuru()).TranslateForm(this);
        basFuncs::SetFormFont(this);
        grdCalls->setGroupByPrompt(tr_(QStringLiteral("Drop column header here to group by that column")));
        // The last column, CallerGuid, keeps its caption untranslated because of the i + 1 bound.
        for (int i = 0; i + 1 < grdCalls->columnCount(); ++i)
            grdCalls->setColumnCaption(i, tr_(grdCalls->column(i).caption));
        fitDateColumn();
        // The duration's text comes from the list's own formatting (hours past 24 included).
        basSingle::LoadGridLayout(grdCalls);
        showPlaceholder();
        // The default is 1, so with no saved setting all three boxes start ticked.
        const auto ticked = [](const QString& name) {
            return basCalindo::GetRegSetting(kSection, name, 1).toString() == QLatin1String("1");
        };
        cbFilterNumber->setChecked(ticked(QStringLiteral("FilterNumbers")));
        cbFilterNames->setChecked(ticked(QStringLiteral("FilterNames")));
        cbFilterExtrainfo->setChecked(ticked(QStringLiteral("FilterExtra")));
        // Called directly because setChecked does not emit clicked; this enables or disables the
        // boxes for the current text.
        txtFilter_Change();
        bFormLoaded = true;
        // The desktop's styles stay on the list: there is no theming to take it out of here.
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), ErrInfo{QString::fromUtf8(error.what()), 0, QStringLiteral("Calindo"), 0},
                             true);
    }
}

// Shows the window or brings it up again, refreshing the list on every call. It always returns
// false.
bool frmCallHistory::ShowCallHistory()
{
    if (!m_loaded)
        Form_Load();
    try {
        if (!isVisible()) {
            // The first size is the grid's place plus margins. A saved place restored just after
            // overrides it.
            resize(pxX(kGridWidth + kGridLeft + 400), pxY(kGridHeight + kGridTop + 1000));
            // Created once; closing keeps this object, so later shows reuse the same control
            // positions.
            if (!objControlPos) {
                objControlPos = new Form_ControlPos(this);
                objControlPos->Init(this);
                objControlPos->Add(grdCalls, 0, 0, 1, 1, false);
                objControlPos->Add(Label1, 1, 0, 0, 0, false);
                objControlPos->Add(txtFilter, 1, 0, 0, 0, false);
                objControlPos->Add(cbFilterNumber, 1, 0, 0, 0, false);
                objControlPos->Add(cbFilterNames, 1, 0, 0, 0, false);
                objControlPos->Add(cbFilterExtrainfo, 1, 0, 0, 0, false);
            }
            basFuncs::RestoreWindowPos(this, kSection, true);
        }
        // On an open window, the user's current layout is saved before RefreshGrid changes the
        // date column, then loaded back.
        if (isVisible())
            basSingle::SaveGridLayout(grdCalls);
        RefreshGrid();
        basSingle::LoadGridLayout(grdCalls);
        // A window never placed before opens wide enough for its columns.
        if (!isVisible() && !basFuncs::HasSavedPlace(kSection))
            basFuncs::WidenToShowColumns(this, grdCalls->view());
        if (isVisible()) {
            if (isMinimized())
                showNormal();
        } else {
            show();
        }
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), ErrInfo{QString::fromUtf8(error.what()), 0, QStringLiteral("Calindo"), 0},
                             true);
    }
    return false;
}

// The placeholder is stored as an empty filter. The three boxes are stored as "1" or "0", the form
// Form_Load reads.
void frmCallHistory::Form_Unload(qint16)
{
    basSingle::SaveGridLayout(grdCalls);
    basFuncs::SaveWindowPos(this, kSection);
    const QString t = txtFilter->text();
    basCalindo::SaveRegSetting(kSection, QStringLiteral("Filter"), t == placeholder() ? QString() : t);
    basCalindo::SaveRegSetting(kSection, QStringLiteral("FilterNumbers"), cbFilterNumber->isChecked() ? "1" : "0");
    basCalindo::SaveRegSetting(kSection, QStringLiteral("FilterNames"), cbFilterNames->isChecked() ? "1" : "0");
    basCalindo::SaveRegSetting(kSection, QStringLiteral("FilterExtra"), cbFilterExtrainfo->isChecked() ? "1" : "0");
}

// Saving runs only for a loaded window, and any exception from it is swallowed.
void frmCallHistory::closeEvent(QCloseEvent* event)
{
    if (m_loaded) {
        try {
            Form_Unload(0);
        } catch (...) {
            // The window closes whatever the store says.
        }
    }
    // Unloaded: the next ShowCallHistory lays it out, translates and restores it again. The object stays,
    // so the boxes and the details window it owns keep a living parent.
    m_loaded = false;
    bFormLoaded = false;
    // A restore still waiting would otherwise select rows in a closed window.
    tmrResetSel->stop();
    event->accept();
}

// With text in the box and no box ticked, Names is ticked so the filter has a field to search.
// cbFilter_Click refreshes only when the form is loaded.
void frmCallHistory::RefreshGrid()
{
    const QString t = txtFilter->text();
    if (!t.isEmpty() && !cbFilterNumber->isChecked() && !cbFilterNames->isChecked() &&
        !cbFilterExtrainfo->isChecked()) {
        cbFilterNames->setChecked(true);
        cbFilter_Click();
    }
    try {
        // What is selected now, by position (descending) and by call, to select it again afterwards. While
        // the restore of an earlier refresh is still pending, its memory is what the user had selected.
        const bool restorePending = tmrResetSel->isActive();
        if (!restorePending) {
            colSelectedRows.clear();
            m_selectedKeys.clear();
            m_currentKey.clear();
            // The current row is kept by its call's key, not its position. A group row has no data
            // index and is skipped.
            const qint64 current = grdCalls->dataIndexAt(grdCalls->currentRow());
            if (current >= 0)
                m_currentKey = grdCalls->keysOfDataRows({current}).value(0);
        }
        // Ranges are walked from the last to the first and each from bottom to top, so
        // colSelectedRows is descending. Prepending keeps dataRows ascending and aligned with
        // dataRowPositions. For example, ranges (2,3) and (7,7) give positions 7, 3, 2 and data
        // rows for positions 2, 3, 7.
        const auto ranges = restorePending ? QList<QPair<qint64, qint64>>() : grdCalls->selectionRanges();
        QList<qint64> dataRows;
        QList<qint64> dataRowPositions;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            for (qint64 p = it->second; p >= it->first; --p) {
                colSelectedRows << p;
                const qint64 data = grdCalls->dataIndexAt(p);
                // A group header has no data row. Its position is still remembered, so
                // tmrResetSel_Timer can select that place again.
                if (data >= 0) {
                    dataRows.prepend(data);
                    dataRowPositions.prepend(p);
                }
            }
        }
        if (!dataRows.isEmpty()) {
            // The keys come back in the order of dataRows, so key i belongs to position i.
            const QStringList keys = grdCalls->keysOfDataRows(dataRows);
            for (int i = 0; i < keys.size() && i < dataRowPositions.size(); ++i)
                m_selectedKeys.insert(dataRowPositions.at(i), keys.at(i));
        }

        // A missing or closed connection throws. The catch below logs it, and the grid keeps its
        // old source.
        const std::shared_ptr<db::Connection> conn = m_host->callsConnection();
        if (!conn || !conn->isOpen())
            throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
        // The list holds the calls stored up to now; calls stored later come with the next refresh, so the
        // rows a page or the selection memory reads never shift under a new call.
        const QVariant maxId = conn->execute(QStringLiteral("SELECT max(CallID) FROM Calls")).value(0);
        QString where = QStringLiteral("CallID <= ?");
        QVariantList values{maxId.isNull() ? QVariant(0) : maxId};
        // Neither the placeholder nor an empty box filters.
        if (t != placeholder() && !t.isEmpty()) {
            // Makes calindo_like available on this connection before the WHERE uses it.
            db::registerTextFunctions(*conn);
            // The search text is a bound value: an apostrophe is just a character, "%" and "_" stay wildcards.
            const QString pattern = QLatin1Char('%') + t + QLatin1Char('%');
            QStringList terms;
            // Each call adds two terms and two patterns in the same order, so the values line up
            // with the "?" marks.
            const auto add = [&](const char* a, const char* b) {
                terms << QStringLiteral("calindo_like(%1, ?)").arg(QLatin1String(a))
                      << QStringLiteral("calindo_like(%1, ?)").arg(QLatin1String(b));
                values << pattern << pattern;
            };
            if (cbFilterNames->isChecked())
                add("CalledName", "CallerName");
            if (cbFilterNumber->isChecked()) {
                add("CallerID", "CalledID");
                // A number typed as the user reads or dials it finds the calls from and to the same number under
                // the home's country code, and those whose numbers hold its digits, however the row writes them
                // ("0301234567" finds "+49 30 1234567" with the code 49, "1234" finds "030 1234567").
                const NumberRule rule = NumberRule::fromSettings();
                if (NumberSearch(rule, t).isNumber()) {
                    NumberSearch::registerOn(*conn);
                    terms << QStringLiteral("calindo_number_finds(CallerID, ?, ?)")
                          << QStringLiteral("calindo_number_finds(CalledID, ?, ?)");
                    // Each number term takes two values, the typed text and the home country code.
                    // They are appended in term order.
                    values << t << rule.homeCountryCode() << t << rule.homeCountryCode();
                }
            }
            if (cbFilterExtrainfo->isChecked())
                add("CallerExtra", "CalledExtra");
            where += QStringLiteral(" AND (0");
            for (const QString& term : terms)
                where += QStringLiteral(" OR ") + term;
            where += QLatin1Char(')');
        }
        // The saved grouping decides the date column. Callers save the layout just before
        // RefreshGrid so that this reads the grouping now in effect.
        const QString groups =
            basCalindo::GetRegSetting(kLayoutSection, QStringLiteral("Groups"), QString()).toString();
        const bool byDay = groups.contains(kDateGrouping);
        // Grouped by date, the column reads the day alone and the time column is shown. Otherwise
        // the column holds the full date and time, and the time column is hidden.
        grdCalls->setColumnField(colCallDate, byDay ? QStringLiteral("CallDate2") : QStringLiteral("CallDate"));
        grdCalls->setColumnHidden(colCallTime, !byDay);
        // Calls of one value in the column the list is sorted by (the calls of an unknown caller) follow the list's
        // own order, newest first; within a day that the calls are grouped by, their times say which is newest.
        QList<QPair<QString, int>> ownOrder{{QStringLiteral("CallDate"), 2}};
        if (byDay)
            ownOrder.append({QStringLiteral("CallTime"), 2});
        grdCalls->setOwnOrder(ownOrder);
        // CallID is the key that the selection memory and deleteCalls work with.
        auto source = std::make_shared<grid::SqlRowSource>(conn, conn->checkedTable(QStringLiteral("Calls")),
                                                           callFields(), QStringLiteral("CallID"), where, values);
        grdCalls->setSource(source);
        tmrResetSel->start();
    } catch (const std::exception& error) {
        // A DbError is logged with its description and anything else with what(). Nothing is shown
        // to the user.
        const auto* dbError = dynamic_cast<const db::DbError*>(&error);
        m_host->LogStr(QStringLiteral("Error in CallHistory.RefreshGrid(): ") +
                       (dbError ? dbError->description() : QString::fromUtf8(error.what())));
    }
}

// Applies the memory RefreshGrid took: each remembered call is selected where its key now lies,
// and the current row follows its call.
void frmCallHistory::tmrResetSel_Timer()
{
    tmrResetSel->stop();
    grdCalls->clearSelection();
    // The remembered calls are selected where they are now; a position whose call is gone keeps its place.
    QStringList keys;
    for (auto it = m_selectedKeys.cbegin(); it != m_selectedKeys.cend(); ++it)
        keys << it.value();
    if (!m_currentKey.isEmpty())
        keys << m_currentKey;
    // If the positions cannot be read, nothing counts as found, and every remembered position
    // falls back to its old place.
    QHash<QString, qint64> found;
    try {
        if (grdCalls->source())
            found = grdCalls->source()->positionsOf(keys);
    } catch (...) {
        found.clear();
    }
    QList<qint64> dataRows;
    const qint64 count = grdCalls->rowCount();
    // A position whose call still exists selects that call's new row. Otherwise the position
    // itself is selected, provided it is still inside the list.
    for (const qint64 p : colSelectedRows) {
        const auto key = m_selectedKeys.constFind(p);
        if (key != m_selectedKeys.constEnd() && found.contains(*key)) {
            dataRows << found.value(*key);
        } else if (p < count) {
            grdCalls->addSelectionRange(p, p);
        }
    }
    grdCalls->selectDataRows(dataRows);
    // The current row follows its call too: the list's new rows leave it unset, and the view would then take
    // the first row as current once it has the focus again, so that the details opened another call.
    if (found.contains(m_currentKey))
        grdCalls->setCurrentRow(grdCalls->rowOfData(found.value(m_currentKey)));
    grdCalls->scrollToTop();
}

// Refreshes only after Form_Load, since loading sets the boxes itself.
void frmCallHistory::cbFilter_Click()
{
    if (bFormLoaded)
        RefreshGrid();
}

void frmCallHistory::txtFilter_Change()
{
    const QString t = txtFilter->text();
    // The boxes are usable only while there is real filter text.
    const bool searching = t != placeholder() && !t.isEmpty();
    cbFilterNumber->setEnabled(searching);
    cbFilterNames->setEnabled(searching);
    cbFilterExtrainfo->setEnabled(searching);
    if (bFormLoaded)
        RefreshGrid();
}

bool frmCallHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtFilter) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Clearing the placeholder fires txtFilter_Change. It refreshes with an empty filter,
            // which lists the same calls.
            if (txtFilter->text() == placeholder()) {
                QPalette palette = txtFilter->palette();
                palette.setColor(QPalette::Text, Qt::black);
                txtFilter->setPalette(palette);
                txtFilter->clear();
            }
            break;
        case QEvent::FocusOut:
            // Only here: a box emptied by typing keeps the focus and stays empty, so the next letters go
            // into it and filter again.
            if (txtFilter->text().trimmed().isEmpty())
                showPlaceholder();
            break;
        default:
            break;
        }
    }
    // The event is passed on, never consumed, so the box still gets its focus changes.
    return QMainWindow::eventFilter(watched, event);
}

// The button opens the current call, the same as a double click.
void frmCallHistory::btnCallDetails_Click()
{
    grdCalls_RowDoubleClicked();
}

// The button deletes through the same path as the Delete key, with the same question.
void frmCallHistory::btnDeleteSelected_Click()
{
    grdCalls_KeyPressed(Qt::Key_Delete);
}

void frmCallHistory::grdCalls_RowDoubleClicked()
{
    // One listed call is enough: a current data row is all it takes.
    const qint64 row = grdCalls->currentRow();
    if (row < 0 || grdCalls->rowKind(row) != grid::RowKind::Data)
        return;
    bool ok = false;
    // A CallID that is not an integer opens nothing.
    const qint32 id = grdCalls->cellValue(row, colCallID).toInt(&ok);
    if (!ok)
        return;
    // Hiding first lets ShowWithCall show the reused window with the new call.
    if (m_details && m_details->isVisible())
        m_details->hide();
    ShowCall(id);
}

// The details window is created once, owned by this window and given the same host. Later calls
// reuse it.
void frmCallHistory::ShowCall(qint32 CallID)
{
    if (!m_details)
        m_details = new frmCallDetails(m_host, this);
    m_details->ShowWithCall(CallID, this);
}

void frmCallHistory::grdCalls_KeyPressed(int key)
{
    if (key != Qt::Key_Delete)
        return;
    // Nothing current and nothing selected means nothing to delete.
    if (grdCalls->currentRow() < 0 && grdCalls->selectionRanges().isEmpty())
        return;
    if (grdCalls->rowCount() < 1)
        return;
    // Exactly the selected rows that are shown: a collapsed group's hidden rows are never deleted.
    const QStringList keys = grdCalls->keysOfDataRows(grdCalls->selectedVisibleDataRows());
    if (keys.isEmpty())
        return;
    // The question is skipped once the user chose not to be asked again.
    if (!basFuncs::TextToBoolean(
            basCalindo::GetRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskDeleteCallsFromHist"), "0"))) {
        // The question names how many calls go, so that a selection larger than the user meant shows before
        // anything is deleted.
        const QString count = QLocale().toString(keys.size());
        // The count is formatted for the locale and fills "%s": three calls read "3 calls will be
        // deleted."
        const QString howMany = keys.size() == 1 ? tr_(QStringLiteral("%s call will be deleted."), {count})
                                                 : tr_(QStringLiteral("%s calls will be deleted."), {count});
        bool dontAsk = false;
        const int answer = modMsgbox::MsgBoxCustom(
            tr_(QStringLiteral("Are you sure to DELETE the selected call(s)?")) + QStringLiteral("\n\n") + howMany,
            msgbox::vbYesNo | msgbox::vbQuestion, QString(), QString(), QString(), QString(),
            tr_(QStringLiteral("Don't show this message again")), dontAsk);
        if (answer != msgbox::vbYes)
            return;
        // The "don't show again" choice is stored only after Yes, since No returns first.
        basCalindo::SaveRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskDeleteCallsFromHist"),
                                   dontAsk ? "1" : "0");
    }
    if (deleteCalls(keys)) {
        // The deleted calls' rows are gone: their positions now hold calls the user never chose, so nothing
        // is selected again (a restore still pending from an earlier refresh included).
        tmrResetSel->stop();
        grdCalls->clearSelection();
        grdCalls->setCurrentRow(-1);
    }
    // The layout is saved and loaded around RefreshGrid so the grid keeps its columns and
    // grouping, as in ShowCallHistory.
    basSingle::SaveGridLayout(grdCalls);
    RefreshGrid();
    basSingle::LoadGridLayout(grdCalls);
}

// Deletes by CallID in one transaction, in statements of at most 500 keys: 1200 keys run as 500,
// 500 and 200. A DbError is reported and returns false; an empty list deletes nothing and returns
// true.
bool frmCallHistory::deleteCalls(const QStringList& keys)
{
    if (keys.isEmpty())
        return true;
    try {
        const std::shared_ptr<db::Connection> conn = m_host->callsConnection();
        if (!conn || !conn->isOpen())
            throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
        db::Transaction transaction(*conn);
        constexpr int kChunk = 500;
        for (qsizetype i = 0; i < keys.size(); i += kChunk) {
            const QStringList chunk = keys.mid(i, kChunk);
            QVariantList values;
            for (const QString& key : chunk)
                values << key.toLongLong();
            // One "?" for each key of the chunk; the values bind in the same order.
            QStringList marks(chunk.size(), QStringLiteral("?"));
            conn->executeCommand(QStringLiteral("DELETE FROM Calls WHERE CallID IN (") + marks.join(',') + ')', values);
        }
        transaction.commit();
        return true;
    } catch (const db::DbError& error) {
        basFuncs::RaiseError(QString(), ErrInfoOf(error), true);
        return false;
    }
}

// Empties table Calls after the question, which can be turned off as for single deletes.
void frmCallHistory::mnuClearHist_Click()
{
    if (!basFuncs::TextToBoolean(
            basCalindo::GetRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskClearHist"), "0"))) {
        bool dontAsk = false;
        const int answer = modMsgbox::MsgBoxCustom(
            tr_(QStringLiteral("Do you really want to clear the list of calls?")), msgbox::vbYesNo | msgbox::vbQuestion,
            QString(), QString(), QString(), QString(), tr_(QStringLiteral("Don't show this message again")), dontAsk);
        if (answer != msgbox::vbYes)
            return;
        basCalindo::SaveRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskClearHist"), dontAsk ? "1" : "0");
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::shared_ptr<db::Connection> conn = m_host->callsConnection();
        if (!conn || !conn->isOpen())
            throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
        conn->executeCommand(QStringLiteral("DELETE FROM Calls"));
    } catch (const db::DbError& error) {
        // The wait cursor is lifted while the error is shown, then set again so that the final
        // restore balances it.
        QApplication::restoreOverrideCursor();
        basFuncs::RaiseError(QString(), ErrInfoOf(error), true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The list is refreshed even after a failed delete, so it shows what the table now holds.
    RefreshGrid();
    QApplication::restoreOverrideCursor();
}

// A change of grouping can change what the date column reads, so the source is rebuilt, with the
// layout saved first and loaded after.
void frmCallHistory::grdCalls_GroupingChanged()
{
    basSingle::SaveGridLayout(grdCalls);
    RefreshGrid();
    basSingle::LoadGridLayout(grdCalls);
}

// Reads the call's whole row again from Calls for the tooltip. A group row, a CallID of 0 or less,
// or a call no longer stored gives no tooltip.
void frmCallHistory::grdCalls_TooltipRequest(qint64 row, QString& shown)
{
    if (grdCalls->rowKind(row) != grid::RowKind::Data)
        return;
    const qint64 id = grdCalls->cellValue(row, colCallID).toLongLong();
    if (id <= 0)
        return;
    try {
        const std::shared_ptr<db::Connection> conn = m_host->callsConnection();
        if (!conn || !conn->isOpen())
            throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
        const db::Recordset rs = conn->execute(QStringLiteral("SELECT * FROM Calls WHERE CallID=?"), {id});
        if (rs.eof())
            return;
        const QDateTime start = db::fromDbDate(rs.value(QStringLiteral("CallDate")));
        const QDateTime end = db::fromDbDate(rs.value(QStringLiteral("CallEnd")));
        QString duration;
        // A duration is shown only for an answered call whose start and end both parse. Any other
        // call reads "Not answered".
        if (db::fromDbBool(rs.value(QStringLiteral("Answered"))) && end.isValid() && start.isValid())
            duration = tr_(QStringLiteral("Duration: %s"),
                           {basFuncs::FormatDuration(double(
                               basFuncs::CallDurationSeconds(rs.value(QStringLiteral("CallDuration")), start, end)))});
        else
            duration = tr_(QStringLiteral("Not answered"));
        // The number comes first, then the name and the extra text, each on a new line only when
        // it is not empty.
        const auto block = [&rs](const char* id, const char* name, const char* extra) {
            QString b = text(rs.value(QLatin1String(id)));
            const QString n = text(rs.value(QLatin1String(name)));
            const QString e = text(rs.value(QLatin1String(extra)));
            if (!n.isEmpty())
                b += QStringLiteral("\r\n") + n;
            if (!e.isEmpty())
                b += QStringLiteral("\r\n") + e;
            return b;
        };
        // The plain text is cleared so that the grid shows only this window's CTooltip.
        shown.clear();
        // Created once and reused for every later tooltip, with no delay before it shows.
        if (!objTooltip) {
            objTooltip = new CTooltip(this);
            objTooltip->setDelayTime(0);
            objTooltip->setVisibleTime(6000);
        }
        objTooltip->setTitle(db::fromDbBool(rs.value(QStringLiteral("Incoming")))
                                 ? tr_(QStringLiteral("Incoming call"))
                                 : tr_(QStringLiteral("Outgoing call")));
        objTooltip->setTipText(
            tr_(QStringLiteral("%s{\\r}%s{\\r}{\\r}Caller: %s{\\r}{\\r}Callee: %s"),
                {QLocale().toString(start, QLocale::ShortFormat), duration,
                 block("CallerID", "CallerName", "CallerExtra"), block("CalledID", "CalledName", "CalledExtra")}));
        // Shown over the grid's viewport.
        objTooltip->Create(grdCalls->view()->viewport());
    } catch (const db::DbError& error) {
        basFuncs::RaiseError(QString(), ErrInfoOf(error), true);
    }
}
