#pragma once

#include "contactmanager/import/ImportEngine.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace db {
class Connection;
}

namespace contactimport {

// The frame the three import dialogs share: the options, the rule list (Outlook and address book), the
// Start run with its progress and report, and the auto-import mode in which the dialog starts itself.
// A source dialog adds its load and its source.
class frmImport : public QDialog
{
    Q_OBJECT

public:
    // What the dialog needs of the list window: the contact connection and the list's refresh.
    struct Host
    {
        std::shared_ptr<db::Connection> connection;
        std::function<void()> refreshGrid;
        bool autoImport = false;
    };

    ~frmImport() override;

    // Loads the dialog and, unless the load fails, shows it modally until it closes (after one run, or
    // by Cancel). In auto-import mode the dialog presses Start by itself after tmrAutoStart's interval.
    void ShowImport();
    // The load alone, as ShowImport runs it, for a text export that reads the controls and deletes the
    // dialog afterwards; false when the load failed (it has reported why).
    bool LoadWithoutShowing();

    // The interval of tmrAutoStart in every dialog made afterwards (tests shorten it).
    static void setAutoStartInterval(int milliseconds);
    // How long one slice of a run imports before the window paints and answers again; 0 imports one
    // entry a slice (tests).
    static void setSliceMilliseconds(int milliseconds);
    // True from Start until the run's report.
    bool isRunning() const { return m_engine != nullptr; }

public slots:
    // Cancel, Escape and the window's close button stop a run under way: what it imported is kept, and the
    // window closes with its report, which counts it. Without a run they close the window.
    void reject() override;
    // Closed from outside the dialog while a run is under way (the program is ending: a log-out, a shutdown,
    // Ctrl+C): the run ends as Cancel ends it, keeping what it imported, and its report goes to the log (and in
    // auto-import mode to the error output) without a box, which nobody would answer any more.
    void done(int result) override;

protected:
    frmImport(QWidget* owner, Host host, bool withRules);

    // The source's load; false when the dialog must not be shown (it has reported why, or says nothing).
    virtual bool loadSource() = 0;
    // The source of one run.
    virtual std::unique_ptr<ImportSource> makeSource() = 0;
    // The first part of the report, with "%s" for the count of entries read ("%s cards read", "%s card read").
    virtual QString readText(qint32 count) const = 0;
    // The source as the report's log line names it.
    virtual QString sourceName() const = 0;
    virtual QString helpTopic() const = 0;
    // Between Start and the run (the Outlook dialog shows its progress bar).
    virtual void beforeRun() {}
    virtual void afterRun() {}

    // Common load steps: translation and font, then the options and the Delete-all dependency. The rule
    // texts fill cmbCompare in index order.
    void loadCommon(const QStringList& ruleTexts);
    QString tr_(const QString& text, const QVariantList& params = {}) const;
    // Adds source-specific controls above the options.
    void insertRow(QWidget* label, QWidget* field);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    Host m_host;
    bool m_withRules;
    QCheckBox* cbEmptyFirst;
    QLabel* Label3;
    QCheckBox* cbUpdateExisting;
    QLabel* Label2;
    QComboBox* cmbCompare = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* pbProgress;
    QLabel* lblAct;
    QPushButton* btnGo;
    QPushButton* btnCancel;
    QTimer* tmrAutoStart;

private:
    void applyDeleteAllDependency();
    void btnGo_Click();
    // The next slice of the run; the end of the run once the engine says so.
    void runSlice();
    void finishRun(ImportResult result);
    // Stops the run under way and ends it as finished.
    void stopRun();
    void report(const ImportResult& result);

    QFormLayout* m_form;
    // The run under way: its options, source, engine and the timer that gives it its slices.
    ImportOptions m_runOptions;
    std::unique_ptr<ImportSource> m_source;
    std::unique_ptr<ImportEngine> m_engine;
    QTimer* m_sliceTimer;
    // The program is ending: the run's report shows no box.
    bool m_ending = false;
};

} // namespace contactimport
