#pragma once

#include <QDialog>

class CMSN;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog that edits one subscriber-number entry. The fields are checked as the focus leaves
// them: an empty number or client list becomes "*", an empty name is refused and keeps the focus.
class frmMSN : public QDialog
{
    Q_OBJECT
public:
    // Without an owner the main window owns the dialog.
    explicit frmMSN(QWidget* owner = nullptr);

    // Shows the entry modally; true when the user confirmed, and the entry then holds the edited values.
    // Without showClients the clients field is hidden and written back unchanged.
    bool EditMSN(CMSN& objMSN, bool showClients);

    QLabel* Label2 = nullptr;
    QLineEdit* txtMSN = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblClients = nullptr;
    QLineEdit* txtClients = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    void btnOk_Click();
    void btnCancel_Click();
    void btnHelp_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The check of one field; false when the field refuses its text (the focus then stays there).
    bool validateField(QLineEdit* field);

    CMSN* m_msn = nullptr;
    bool m_confirmed = false;
    bool m_validating = false;
};
