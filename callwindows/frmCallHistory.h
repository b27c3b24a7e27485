#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

class CallWindowsHost;
class CTooltip;
class Form_ControlPos;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class frmCallDetails;

namespace grid {
class GroupingGrid;
}

// The list of stored calls, newest first: a search box filtering by numbers, names or extra texts, a
// grid that groups by any column (by day in practice), a tooltip per call, and the actions on the listed
// calls: details, delete, clear. One window per program run; closing it only hides it and saves its state,
// the next ShowCallHistory loads it again.
class frmCallHistory : public QMainWindow
{
    Q_OBJECT
public:
    // A null host means the program's registered one (callwindows::host()).
    explicit frmCallHistory(CallWindowsHost* host = nullptr, QWidget* parent = nullptr);
    ~frmCallHistory() override;

    // The program's one history window, owned by the main window; made on first use.
    static frmCallHistory* instance();
    // The program's history window when one was made; null otherwise.
    static frmCallHistory* existing();

    // Opens the window or brings it up to date; always false.
    Q_INVOKABLE bool ShowCallHistory();
    // Saves the grid layout, the position and the filter settings (other windows call it by name).
    Q_INVOKABLE void Form_Unload(qint16 Cancel = 0);
    // Opens the call details window on the call, owned by this window.
    Q_INVOKABLE void ShowCall(qint32 CallID);

    bool formLoaded() const { return bFormLoaded; }
    // Positions remembered by the last refresh, in descending order.
    const QList<qint64>& selectedRowMemory() const { return colSelectedRows; }
    frmCallDetails* detailsWindow() const;
    CTooltip* tooltip() const { return objTooltip; }

    // The handlers, as the controls run them.
    void btnCallDetails_Click();
    void btnDeleteSelected_Click();
    void mnuClearHist_Click();
    void grdCalls_KeyPressed(int key);
    void grdCalls_RowDoubleClicked();
    void grdCalls_GroupingChanged();
    // Fills the tooltip of the row as shown (a data row with a call).
    void grdCalls_TooltipRequest(qint64 row, QString& text);
    void tmrResetSel_Timer();

    // The day whose calls stand out as today's; the clock's by default, one fixed day in tests.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    QToolButton* btnDeleteSelected = nullptr;
    QToolButton* btnCallDetails = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtFilter = nullptr;
    QCheckBox* cbFilterNumber = nullptr;
    QCheckBox* cbFilterNames = nullptr;
    QCheckBox* cbFilterExtrainfo = nullptr;
    grid::GroupingGrid* grdCalls = nullptr;
    QTimer* tmrResetSel = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuClearHist = nullptr;
    QAction* mnuCloseWin = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* mnuHelpCallHist = nullptr;
    QAction* mnuHelpIndex = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void RefreshGrid();
    // The date column is never narrower than its longest text.
    void fitDateColumn();
    void txtFilter_Change();
    void cbFilter_Click();
    QString placeholder() const;
    void showPlaceholder();
    // Deletes the calls with these keys in one transaction; false (reported) on failure.
    bool deleteCalls(const QStringList& keys);

    CallWindowsHost* m_host = nullptr;
    Form_ControlPos* objControlPos = nullptr;
    QList<qint64> colSelectedRows;
    // The call keys of the remembered rows, by position.
    QHash<qint64, QString> m_selectedKeys;
    // The call of the current row, which the details and delete act on; empty when none.
    QString m_currentKey;
    bool bFormLoaded = false;
    bool m_loaded = false;
    CTooltip* objTooltip = nullptr;
    QPointer<frmCallDetails> m_details;
};
