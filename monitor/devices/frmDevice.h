#pragma once

#include <QDialog>
#include <memory>

class CDevice;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog that edits the options of one line device. It works on the caller's record itself and
// stores it when the user confirms; Cancel and the close box leave the record as it was.
class frmDevice : public QDialog
{
    Q_OBJECT
public:
    explicit frmDevice(QWidget* parent = nullptr);

    // Shows the record's options modally; true when OK was pressed (the record then holds the new values
    // and has been saved).
    bool EditDevice(const std::shared_ptr<CDevice>& objDevice);
    // Off: OK only copies the values into the record, for a caller that stores the record itself later.
    void setSaveOnOk(bool save) { m_saveOnOk = save; }

    void cbIgnoreCall_Click();
    void btnOk_Click();
    void btnCancel_Click();
    void btnChooseSound_Click();
    void btnPlaySound_Click();
    void btnHelp_Click();

    QLineEdit* txtDevice = nullptr;
    QCheckBox* cbOwner = nullptr;
    QCheckBox* cbMonitor = nullptr;
    QCheckBox* cbGetCallerIDInOnCallerID = nullptr;
    QCheckBox* cbAsDataModem = nullptr;
    QCheckBox* cbIgnoreCall = nullptr;
    QLineEdit* txtCallerIDMinLen = nullptr;
    QLabel* lblCallerIDMeinLen = nullptr;
    QLineEdit* txtCutIncoming = nullptr;
    QLineEdit* txtPrependIncoming = nullptr;
    QLineEdit* txtCutCalled = nullptr;
    QLineEdit* txtPrependCalled = nullptr;
    QLineEdit* txtCutOutgoing = nullptr;
    QLineEdit* txtPrependOutgoing = nullptr;
    QLineEdit* txtSoundFile = nullptr;
    QPushButton* btnChooseSound = nullptr;
    QPushButton* btnPlaySound = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QFileDialog* dlgChooseSound = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<CDevice> m_device;
    bool m_accepted = false;
    bool m_saveOnOk = true;
};
