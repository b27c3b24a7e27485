#pragma once

#include "common/LocGuru.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

// The server link's settings: the call server, its port, the password, whether the host reconnects
// after a lost link, and the sound of calls from the server.
class frmConnect : public QDialog
{
    Q_OBJECT
public:
    // The localisation translates the texts when given.
    explicit frmConnect(QWidget* parent = nullptr, LocGuru* loc = nullptr);
    ~frmConnect() override;

    // Fills the fields from the settings and shows the dialog modally; true when OK stored them.
    bool EditConnection(QWidget* owner);

    // The file dialog's choice ("" when cancelled) and the player; tests give their own.
    std::function<QString()> chooseSoundFile;
    std::function<void(const QString&)> playSound;

    QLineEdit* txtServer = nullptr;
    QLineEdit* txtServerPort = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* cbAutoReconnect = nullptr;
    QLineEdit* txtSoundFile = nullptr;
    QPushButton* btnChooseSound = nullptr;
    QPushButton* btnPlaySound = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QFileDialog* dlgChooseSound = nullptr;

    void btnOk_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnChooseSound_Click();
    void btnPlaySound_Click();

private:
    void Form_Load(LocGuru* loc);

    QPointer<QWidget> m_owner;
    QPointer<LocGuru> m_loc;
    bool m_saved = false;
};
