#pragma once

#include <QDialog>
#include <QPointer>

class MainForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The call simulator: a made-up call on a chosen line device or connection plug-in goes through the main
// window's real call handling, and the window's simulator timers answer and end it afterwards.
class frmSimulateCall : public QDialog
{
    Q_OBJECT
public:
    // Owned by the main window, which outlives it.
    explicit frmSimulateCall(MainForm& form);
    ~frmSimulateCall() override;

    // Shows the one dialog, not modal, loading it first when needed; nothing when it is visible already.
    static void ShowForm(MainForm& form);
    // The loaded dialog, or null.
    static frmSimulateCall* instance();

    // The load: texts, font, stored values and the device list.
    void Form_Load();
    // The unload: the values are stored and the dialog goes.
    void Form_Unload();
    void cbIncoming_Click();
    void btnSimulate_Click();
    void btnHelp_Click();

    QLabel* lblCallerID = nullptr;
    QLineEdit* txtCallerID = nullptr;
    QLabel* lblNumberType = nullptr;
    QLineEdit* txtCalledID = nullptr;
    QCheckBox* cbIncoming = nullptr;
    QLabel* lblDevice = nullptr;
    QComboBox* cmbDevice = nullptr;
    QPushButton* btnSimulate = nullptr;
    QPushButton* btnHelp = nullptr;
    QLabel* lblNote = nullptr;
    QLabel* imgNote = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void simulate();
    void saveSettings();

    MainForm& m_form;
    bool m_loaded = false;
    bool m_unloaded = false;
};
