#pragma once

#include "lookup/LookupHost.h"
#include "lookup/NumberLookup.h"
#include "lookup/ReverseLookup.h"
#include "monitor/links/ContactSourceLink.h"

#include <QString>
#include <memory>

class OutlookBuffer;

// The main window's contact lookup: the address-book probe at load, the number lookup with its reverse
// lookup through the window's plug-ins, the journal, new contacts, and the number buffer on the window's
// timer.
class MainFormContacts : public ContactSourceLink, public LookupHost, public ReverseLookup
{
public:
    MainFormContacts();
    ~MainFormContacts() override;

    // ContactSourceLink
    void attach(MainForm& form) override;
    bool probeOutlook() override;
    void cmbDataConnection_Click(MainForm& form) override;
    void prepareLookup() override;
    bool LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                      QObject*& contact) override;
    void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) override;
    void AddJournalEntry(qint32 dbCallId, CCall& call) override;
    // Also the number lookup's reverse step.
    void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) override;
    QObject* newOutlookContact() override;
    void findOutlookItemLater(const QString& key,
                              std::function<void(std::unique_ptr<outlook::OutlookItem>)> done) override;
    QWidget* createWindowForExport(const QString& name) override;
    void unload() override;

    // LookupHost
    int contactSource() override;
    bool reverseLookupOn() override;
    bool outlookAvailable() override;
    bool debugOrLog() override;
    bool listening() override;
    void LogStr(const QString& text) override;
    QString getTranslation(const QString& text, const QStringList& params = {}) override;
    std::shared_ptr<db::Connection> contactConnection() override;
    std::shared_ptr<db::Connection> systemConnection() override;
    ReverseLookup& reverseLookup() override { return *this; }
    void refillBuffer() override;
    QObject* loadCall(qint32 dbCallId) override;

    // The contact-source buttons and the menu command.
    void btnDataConnection_Click(MainForm& form);
    void btnEditContacts_Click(MainForm& form);
    void mnuIgnoreOutlook_Click(MainForm& form);
    // The contact manager's program; beside this program unless a test names another.
    void setContactManagerPath(const QString& path) { m_contactManagerPath = path; }
    QString contactManagerPath() const { return m_contactManagerPath; }

    NumberLookup& numberLookup() { return m_lookup; }
    OutlookBuffer* buffer() const { return m_buffer.get(); }

private:
    MainForm* m_form = nullptr; // the window that attached; forgotten at its unload
    NumberLookup m_lookup{*this};
    std::unique_ptr<OutlookBuffer> m_buffer;
    QString m_contactManagerPath;
    // Gone with this object, so that a reverse lookup that answers later is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
