#pragma once

#include <QDialog>
#include <QString>

class CallWindowsHost;
class Form_ControlPos;
class QLabel;
class QLineEdit;
class QPushButton;

// The dial dialog: the user enters or confirms a number and starts an outgoing call on the device the
// main window chose for outgoing calls. It only cleans and remembers the number; the main window dials.
class frmStartCall : public QDialog
{
    Q_OBJECT
public:
    // A null host means the program's registered one (callwindows::host()).
    explicit frmStartCall(CallWindowsHost* host = nullptr, QWidget* parent = nullptr);
    ~frmStartCall() override;

    // Opens the dialog modally with the number (or the number last dialled) and returns when it has
    // closed.
    static void StartCall(const QString& sNumber, CallWindowsHost* host = nullptr);

    // The digits, "#" and "*" of the number in order, with a "+" in front when it begins with one.
    static QString pureTelNumber2(const QString& TelNumber);

    // Fills the number box as StartCall does before the dialog is shown.
    void fillNumber(const QString& sNumber);

    QLineEdit* txtNumber = nullptr;
    QLabel* lblNumber = nullptr;
    QLabel* lblNote = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    void btnStart_Click();
    void txtNumber_Change();

    CallWindowsHost* m_host = nullptr;
    Form_ControlPos* m_ControlPos = nullptr;
    bool m_positionSaved = false;
    // The note as the dialog shows it, back in place once the user types after a refused dial.
    QString m_note;
};
