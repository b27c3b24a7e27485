#pragma once

#include "callwindows/CallWindowsHost.h"
#include "callwindows/PictureLoad.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class Form_ControlPos;
class QGroupBox;
class QLabel;
class QPixmap;
class QTimer;
class QToolButton;
class QPushButton;

// One stored call with both of its parties: direction, time, duration, device, and per party the picture,
// name, number and extra text, with the actions to look the party up, add it as a contact, open its
// contact, call it back and correct its number. One window, reused: a further ShowWithCall shows another
// call in it. Owned by the window that asked for it (the call history).
class frmCallDetails : public QDialog
{
    Q_OBJECT
public:
    // A null host means the program's registered one (callwindows::host()).
    explicit frmCallDetails(CallWindowsHost* host = nullptr, QWidget* owner = nullptr);
    ~frmCallDetails() override;

    // Shows the call with this key, owned by the owner window.
    void ShowWithCall(qint32 CallID, QWidget* Owner);
    // Optionally saves (after looking parties up), then reads the call again and fills the window.
    void RefreshDetails(bool bSaveCall, bool bLookupCaller, bool bLookupCalled);

    // Starts a program with its arguments and returns at once, false when it could not be started; `ended` runs
    // from the event loop once the program has ended, while `context` still exists.
    using ProgramRunner = std::function<bool(const QString& program, const QStringList& arguments, QObject* context,
                                             std::function<void()> ended)>;
    void setProgramRunner(ProgramRunner runner) { m_runProgram = std::move(runner); }
    void setContactManagerPath(const QString& path) { m_contactManagerPath = path; }
    // Asks for a text (prompt, title, preset); none when cancelled.
    using InputBox = std::function<std::optional<QString>(const QString&, const QString&, const QString&)>;
    void setInputBox(InputBox box) { m_inputBox = std::move(box); }

    qint32 callId() const { return m_CallID; }
    bool changed() const { return m_bChanged; }
    bool callerHasContact() const { return m_caller.found; }
    bool calledHasContact() const { return m_called.found; }
    QObject* callRecord() const { return m_Call; }

    // The actions, as the controls run them; party 0 is the caller, 1 the called party.
    void LookupParty(int party);
    void AddNewContact(int party);
    void OpenContact(int party);
    void ChangeNumber(int party);
    void CallBack(int party);
    void Highlight(int party);
    void RemoveHighlighting();
    void btnOk_Click();
    void btnCancel_Click();

    QLabel* lbldirection = nullptr;
    QLabel* lblCallTime = nullptr;
    QLabel* lblDuration = nullptr;
    QLabel* lblDevice = nullptr;
    QGroupBox* fraCaller = nullptr;
    QGroupBox* fraCalled = nullptr;
    QLabel* imgCallerBorder = nullptr;
    QLabel* imgCalledBorder = nullptr;
    QLabel* imgCaller = nullptr;
    QLabel* imgCalledUser = nullptr;
    QLabel* lblCallerName = nullptr;
    QLabel* lblCalledName = nullptr;
    QLabel* lblCallerNumber = nullptr;
    QLabel* lblCalledNumber = nullptr;
    QLabel* lblCallerExtrainfo = nullptr;
    QLabel* lblCalledExtrainfo = nullptr;
    QToolButton* btnLookupCallerName = nullptr;
    QToolButton* btnLookupCalled = nullptr;
    QToolButton* btnAddNewCallerContact = nullptr;
    QToolButton* btnAddNewCalledContact = nullptr;
    QToolButton* btnCallCaller = nullptr;
    QToolButton* btnCallCalled = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;
    QTimer* tmrOpenCaller = nullptr;
    QTimer* tmrOpenCalled = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What is known of a party's contact: found, and for Outlook the item; the contact database's row is
    // kept by its key and read again when needed.
    struct Contact
    {
        bool found = false;
        QString key;
        QPointer<QObject> item;
        // The party's contact (address book card or database row) was looked for and is not there: a click says so.
        bool gone = false;
    };
    struct Party
    {
        QLabel* picture;
        QLabel* name;
        QLabel* number;
        QLabel* extra;
        QToolButton* lookup;
        QToolButton* add;
        QToolButton* call;
        QTimer* openTimer;
        const char* numberProperty;
        const char* guidProperty;
        const char* nameProperty;
        const char* extraProperty;
        const char* unknownName;
        Contact* contact;
        QString* tempPicture;
    };
    Party party(int which);
    void Form_Load();
    void Unload();
    int contactSource() const;
    Contact GetPartyContact(const QString& sGuid);
    // The address book's contact of a party, found without holding the window: its picture, contact and add button
    // are filled when the answer comes. `hasData`: the party has a number or a name.
    void findPartyContact(int which, const QString& sGuid, bool hasData);
    void takePartyContact(int which, const QString& sGuid, QObject* item, bool hasData);
    // Says that the party's card is gone, as opening a card that is gone does everywhere.
    void reportContactGone();
    // A card made with "+" for the party: once saved, the call keeps it as the party's contact.
    void watchAddedCard(int which, QObject* card);
    void takeAddedCard(int which, QObject* card);
    void LoadContactPicture(const QString& sGuid, int which);
    // The lookup of the party's number; `tellNotFound`: a lookup that finds nobody says so.
    void lookupParty(int which, bool tellNotFound);
    void takePartyLookup(int which, const CallWindowsHost::PartyLookup& answer);
    // The party as the call has it again, after a lookup that found nobody: its name, extra text, picture and
    // contact.
    void restoreParty(int which, const QPixmap& shownPicture);
    // Shows the picture file in the party's picture once it is read off the window's thread (PictureLoad).
    void showPictureFile(QLabel* picture, const QString& file, callwindows::PictureLoad::Done done = {});
    // Clears the party's picture, with any picture still being read for it.
    void clearPicture(QLabel* picture);
    void fillParty(int which, const QVariant& id, const QVariant& name, const QVariant& extra, const QVariant& guid);
    bool reopenContactConnection();
    void saveCall();
    QString contactManagerMissingText() const;
    // Starts the contact manager for the party; false when it could not be started.
    bool startContactManager(int which, const QStringList& arguments);

    CallWindowsHost* m_host = nullptr;
    QPointer<QWidget> m_Owner;
    qint32 m_CallID = 0;
    int m_partyLookups[2] = {0, 0}; // how many lookups each party has had
    int m_partyFinds[2] = {0, 0};   // how many looks for each party's address book contact were started
    bool m_finding[2] = {false, false};
    // The party was clicked while its contact was looked for: it opens when found, or the window says it is gone.
    bool m_openWhenFound[2] = {false, false};
    // The card "+" made for each party and not saved yet, and the call it was made for.
    QPointer<QObject> m_addedCard[2];
    qint32 m_addedCardCall[2] = {0, 0};

    QPointer<QObject> m_Call;
    Contact m_caller;
    Contact m_called;
    QString m_callerTemp;
    QString m_calledTemp;
    bool m_bChanged = false;
    // The call's row has gone: nothing is saved for it again.
    bool m_rowGone = false;
    bool m_loaded = false;
    Form_ControlPos* m_ControlPos = nullptr;
    ProgramRunner m_runProgram;
    QString m_contactManagerPath;
    InputBox m_inputBox;
};
