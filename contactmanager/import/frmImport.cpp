#include "contactmanager/import/frmImport.h"

#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "contactmanager/basContactManager.h"
#include "platform/msgbox/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace contactimport {

namespace {

int& autoStartInterval()
{
    static int interval = 500;
    return interval;
}

int& sliceMilliseconds()
{
    static int slice = 50;
    return slice;
}

} // namespace

void frmImport::setAutoStartInterval(int milliseconds)
{
    autoStartInterval() = milliseconds;
}

void frmImport::setSliceMilliseconds(int milliseconds)
{
    sliceMilliseconds() = std::max(0, milliseconds);
}

frmImport::frmImport(QWidget* owner, Host host, bool withRules)
    : QDialog(owner), m_host(std::move(host)), m_withRules(withRules)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    cbEmptyFirst = new QCheckBox(this);
    cbEmptyFirst->setObjectName(QStringLiteral("cbEmptyFirst"));
    Label3 = new QLabel(QStringLiteral("Delete all before import"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setBuddy(cbEmptyFirst);
    cbUpdateExisting = new QCheckBox(this);
    cbUpdateExisting->setObjectName(QStringLiteral("cbUpdateExisting"));
    Label2 = new QLabel(QStringLiteral("Update existing"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setBuddy(cbUpdateExisting);
    if (withRules) {
        cmbCompare = new QComboBox(this);
        cmbCompare->setObjectName(QStringLiteral("cmbCompare"));
        Label1 = new QLabel(QStringLiteral("Compare"), this);
        Label1->setObjectName(QStringLiteral("Label1"));
        Label1->setBuddy(cmbCompare);
        m_form->addRow(Label1, cmbCompare);
    }
    m_form->addRow(Label3, cbEmptyFirst);
    m_form->addRow(Label2, cbUpdateExisting);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    layout->addWidget(pbProgress);
    lblAct = new QLabel(this);
    lblAct->setObjectName(QStringLiteral("lblAct"));
    lblAct->setTextFormat(Qt::PlainText);
    // The name of the entry being read changes many times a second: a long one is cut at the window's edge
    // rather than widening the window under the user's eyes.
    lblAct->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lblAct);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnGo = new QPushButton(QStringLiteral("&Start"), this);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnGo);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    tmrAutoStart = new QTimer(this);
    tmrAutoStart->setObjectName(QStringLiteral("tmrAutoStart"));
    tmrAutoStart->setInterval(autoStartInterval());
    tmrAutoStart->setSingleShot(false);

    // A zero timer: the slices of a run follow each other as soon as the window has painted and answered.
    m_sliceTimer = new QTimer(this);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, [this] { runSlice(); });

    connect(cbEmptyFirst, &QCheckBox::clicked, this, [this] { applyDeleteAllDependency(); });
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGo_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmrAutoStart, &QTimer::timeout, this, [this] {
        tmrAutoStart->stop();
        btnGo_Click();
    });
}

frmImport::~frmImport() = default;

void frmImport::insertRow(QWidget* label, QWidget* field)
{
    m_form->insertRow(0, label, field);
}

QString frmImport::tr_(const QString& text, const QVariantList& params) const
{
    return ProgramLocGuru().getTranslation(text, params);
}

void frmImport::loadCommon(const QStringList& ruleTexts)
{
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    const ImportOptions options = ImportOptions::load(m_withRules);
    cbUpdateExisting->setChecked(options.updateExisting);
    cbEmptyFirst->setChecked(options.deleteFirst);
    if (cmbCompare) {
        cmbCompare->clear();
        for (const QString& text : ruleTexts)
            cmbCompare->addItem(tr_(text));
        cmbCompare->setCurrentIndex(int(options.rule));
    }
    applyDeleteAllDependency();
}

void frmImport::applyDeleteAllDependency()
{
    const bool enabled = !cbEmptyFirst->isChecked();
    cbUpdateExisting->setEnabled(enabled);
    Label2->setEnabled(enabled);
}

bool frmImport::LoadWithoutShowing()
{
    try {
        return loadSource();
    } catch (...) {
        // A source that cannot be reached ends the load.
        return false;
    }
}

void frmImport::ShowImport()
{
    // A load that failed: the dialog is not shown.
    if (!LoadWithoutShowing())
        return;
    if (m_host.autoImport)
        tmrAutoStart->start();
    setWindowModality(Qt::ApplicationModal);
    exec();
}

void frmImport::btnGo_Click()
{
    if (m_engine)
        return;
    // Cancel stays: it stops the run (reject()).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnGo->setEnabled(false);

    m_runOptions = ImportOptions();
    m_runOptions.updateExisting = cbUpdateExisting->isChecked();
    m_runOptions.deleteFirst = cbEmptyFirst->isChecked();
    m_runOptions.rule = m_withRules ? MatchRule(std::clamp(cmbCompare->currentIndex(), 0, 2)) : MatchRule::Key;

    if (!m_host.connection) {
        ImportResult result;
        result.failed = true;
        result.error.description = QStringLiteral("The contact database is not open.");
        finishRun(result);
        return;
    }
    beforeRun();
    m_source = makeSource();
    m_engine = std::make_unique<ImportEngine>(*m_host.connection, ContactColumns::fromSettings(), m_runOptions);
    m_engine->onProgress = [this](qint64 value, qint64 maximum) {
        // The bar's range is an int: large runs are shown in proportion.
        const qint64 scale = std::max<qint64>(1, maximum / std::numeric_limits<int>::max() + 1);
        pbProgress->setRange(0, int(maximum / scale));
        pbProgress->setValue(int(value / scale));
    };
    m_engine->onEntry = [this](const QString& text) {
        lblAct->setText(text);
        return lblAct->text();
    };
    m_engine->onTableEmptied = m_host.refreshGrid;
    if (!m_engine->start(*m_source)) {
        finishRun(m_engine->result());
        return;
    }
    // The entries are imported in slices on the event loop, so the bar moves and the window answers.
    m_sliceTimer->start();
}

void frmImport::runSlice()
{
    if (!m_engine) {
        m_sliceTimer->stop();
        return;
    }
    if (m_engine->step(sliceMilliseconds())) {
        m_sliceTimer->stop();
        finishRun(m_engine->result());
    }
}

void frmImport::finishRun(ImportResult result)
{
    m_engine.reset();
    m_source.reset();
    // An unattended run's boxes go to the error output: only a dialog's box is left out at the program's end.
    const bool boxes = !m_ending || m_host.autoImport;
    if (result.failed && !boxes) {
        basFuncs::LogToFile(result.problem.isEmpty() ? result.error.description : result.problem);
    } else if (result.failed) {
        // The contact table changed or the database refused: said in words with what to do and what became of the
        // import, in the run's one box (report). Any other failure is the program's own.
        if (result.problem.isEmpty()) {
            QApplication::restoreOverrideCursor();
            basFuncs::RaiseError(QString(), result.error, true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    m_runOptions.save(m_withRules);
    if (m_host.refreshGrid)
        m_host.refreshGrid();
    QApplication::restoreOverrideCursor();
    btnGo->setEnabled(true);
    report(result);
    afterRun();
    accept();
}

void frmImport::stopRun()
{
    if (!m_engine)
        return;
    m_sliceTimer->stop();
    m_engine->stop();
    finishRun(m_engine->result());
}

void frmImport::reject()
{
    if (m_engine) {
        stopRun();
        return;
    }
    QDialog::reject();
}

void frmImport::done(int result)
{
    // Cancel, Escape and the close button come through reject() and closeEvent(); a rejection that comes straight
    // here while a run is under way is the program's end closing its boxes.
    if (m_engine && result == QDialog::Rejected) {
        m_ending = true;
        stopRun();
        return;
    }
    QDialog::done(result);
}

void frmImport::closeEvent(QCloseEvent* event)
{
    if (m_engine) {
        // The window closes once the run has ended and said what it kept.
        event->ignore();
        stopRun();
        return;
    }
    QDialog::closeEvent(event);
}

void frmImport::report(const ImportResult& result)
{
    // The run's last line: what it read and what became of each entry, in counts that add up.
    // A failure in words says already what the table holds of the import.
    QString what = !result.failed             ? result.summary(readText(result.read()))
                   : result.problem.isEmpty() ? tr_(QStringLiteral("The import failed; nothing of it was kept."))
                                              : result.problem;
    if (result.stopped && !result.failed)
        what = tr_(QStringLiteral("The import was stopped; what it imported until then is kept: %s"), {what});
    // The columns the table lost are said with what the run kept.
    if (!result.failed && !result.leftOut.isEmpty())
        what += QLatin1Char('\r') + result.leftOut;
    if (m_host.autoImport) {
        basContactManager::AutoImportedContacts += result.saved;
        basContactManager::TellUnattended(tr_(QStringLiteral("Auto-import from %s: %s"), {sourceName(), what}));
        return;
    }
    basFuncs::LogToFile(tr_(QStringLiteral("Import from %s: %s"), {sourceName(), what}));
    if (m_ending)
        return;
    MsgBoxRequest box;
    box.style = result.failed ? msgbox::vbExclamation : msgbox::vbInformation;
    box.owner = this;
    box.prompt = what;
    MsgBox::show(box);
}

void frmImport::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        basCalindo::OpenHelp(helpTopic());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace contactimport
