#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>

class LookupHost;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace outlook {
class Folder;
}

// The address-book settings: the contacts folder, new contacts for unknown callers, the journal, opening
// found contacts and the number buffer. Everything it shows and stores is in the section Outlook.
class frmOutlookConnection : public QDialog
{
    Q_OBJECT

public:
    // What the dialog is made for: the user's settings, or only its texts (the text export), for which it
    // reads neither the settings nor the address book, which may not even be there.
    enum class Purpose
    {
        Settings,
        TextExport,
    };

    // owner: the main window; its timer tmrBufferOutlookContacts is restarted by name after OK.
    frmOutlookConnection(LookupHost& host, QWidget* owner, Purpose purpose = Purpose::Settings);
    // A count under way is stopped; its result is dropped.
    ~frmOutlookConnection() override;

    // Shows the dialog modally; true when the user left with OK.
    bool SetConnection();
    // Lists the subfolders of the folder, and theirs, indented by level; selects the one with the id.
    void AddFolder2Combo(const outlook::Folder& oFolder, qint16 level, const QString& sSelectedID);

    // The entry ids of the listed folders, in list order.
    const QStringList& folderIds() const { return m_folderIds; }
    // Whether Test is counting the folder's items.
    bool counting() const { return m_count != nullptr; }

    QCheckBox* cbCreateNewContact = nullptr;
    QCheckBox* cbIfNameAvailable = nullptr;
    QCheckBox* cbOpenNewContact = nullptr;
    QCheckBox* cbOpenFoundContact = nullptr;
    QCheckBox* cbAddJournalItem = nullptr;
    QCheckBox* cbOpenJournalItem = nullptr;
    QCheckBox* cbBufferContacts = nullptr;
    QComboBox* cmbContactsFolder = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // Closing, whichever way, stops a count under way.
    void done(int result) override;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void load(Purpose purpose);
    // A stored box value; one that is not a number reads as the default, with a log line.
    bool storedBox(const QString& name, int defaultValue);
    void btnTest_Click();
    // The count's end on the window's thread: the box with what it found.
    void counted(int count);
    void stopCount();
    void btnSave_Click();
    void dependentBoxes();

    LookupHost& m_host;
    QWidget* m_owner;
    bool m_accepted = false;
    QStringList m_folderIds;
    // Set to stop the count under way; its result is dropped once it is set. Null while nothing is counted.
    std::shared_ptr<std::atomic<bool>> m_count;
};
