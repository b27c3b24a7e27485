#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class LookupHost;
namespace db {
class Connection;
class DbError;
} // namespace db
class QComboBox;
class QLineEdit;
class QPushButton;

// The contact database's settings: its connection string, the table, and the columns of a contact's key,
// names, extra text, picture and numbers with the captions they are shown under. Works on the program's
// contact connection (gContactConn), which it closes when it closes; stores the section Data on OK.
class frmDataConnection : public QDialog
{
    Q_OBJECT

public:
    // The connection-string prompt behind &Build: the edited string, or the given one on Cancel.
    using Prompt = std::function<QString(const QString&)>;

    // What the dialog is made for: the user's settings, or only its texts (the text export), for which it
    // reads no settings and leaves the contact connection alone.
    enum class Purpose
    {
        Settings,
        TextExport,
    };

    frmDataConnection(LookupHost& host, QWidget* owner, Prompt prompt = {}, Purpose purpose = Purpose::Settings);
    ~frmDataConnection() override;

    // Shows the dialog modally; true when the user left with OK.
    bool SetConnection();
    // The connection string in use (the field shows the file it names; a path typed there stands for that file).
    QString connectString() const { return m_connectString; }
    // Lists the connection's tables (and procedures) and selects the stored one, else the first.
    void FillTableCombo();
    // Lists the selected table's columns after "(none)" and selects the stored one, else "(none)".
    void FillFieldCombo(QComboBox* combo);
    // Selects the first entry with exactly this text; without one the selection stays.
    static void SelectComboText(QComboBox* combo, const QString& text);

    QLineEdit* txtConnectString = nullptr;
    QPushButton* btnConnectStringWizard = nullptr;
    QComboBox* cmbDBTable = nullptr;
    QComboBox* cmbPrimKey = nullptr;
    QComboBox* cmbFirstName = nullptr;
    QComboBox* cmbLastName = nullptr;
    QComboBox* cmbExtraField = nullptr;
    QComboBox* cmbPicture = nullptr;
    QComboBox* cmbNumber[5] = {};
    QLineEdit* txtCaptionFirstName = nullptr;
    QLineEdit* txtCaptionLastName = nullptr;
    QLineEdit* txtCaptionExtrainfo = nullptr;
    QLineEdit* txtCaptionNumber[5] = {};
    QPushButton* btnDefaultCaptions = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSave = nullptr;

    // The column lists in the order they are filled and tested.
    QList<QComboBox*> columnLists() const;

    void done(int result) override;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void load();
    void cmbDBTable_Click();
    void btnConnectStringWizard_Click();
    void btnDefaultCaptions_Click();
    void btnTest_Click();
    void btnSave_Click();
    void closeContactConnection();
    // Opens the contact connection on the string and lists its tables; the lists stay disabled when it does not
    // open, which is said when `report`.
    void openContactConnection(const QString& connectString, bool report);
    // Puts the connection string in use; the field shows the file it names.
    void showConnection(const QString& connectString);
    // What stops the chosen table and columns from naming contacts, as Test and OK say it; empty when nothing.
    QString choiceRefusal() const;
    // What Test and OK check, in the same words, on `conn` opened here on the string in use: the choice can name
    // contacts, the table and every chosen column are still there, and the database answers for them. The
    // statement's " FROM <table>" when all holds; otherwise none, and what failed was said.
    std::optional<QString> checkedChoice(db::Connection& conn, bool atOk);
    // The contact database named by the connection string does not open: said in the user's words, with what to
    // do where the user is.
    void reportUnusable(const QString& connectString, const db::DbError& error, bool atOk = false);
    // The caption fields with their settings values and design texts.
    QList<std::pair<QLineEdit*, QString>> captionFields() const;

    LookupHost& m_host;
    Prompt m_prompt;
    // The connection string in use: what Build edits, Test opens and OK stores. The field shows its file.
    QString m_connectString;
    Purpose m_purpose;
    bool m_saved = false;
};
