#pragma once

#include "lookup/LookupHost.h"
#include "lookup/NumberLookup.h"
#include "lookup/ReverseLookup.h"
#include "monitor/links/ContactSourceLink.h"

#include <memory>

class OutlookBuffer;

// The main window's contact lookup: the address-book probe at load, the number lookup, the journal, new
// contacts, and the number buffer on the window's timer. The reverse lookup is the plug-ins' part and
// finds nothing until they are wired.
class MainFormContacts : public ContactSourceLink, public LookupHost, public ReverseLookup
{
public:
    MainFormContacts();
    ~MainFormContacts() override;

    // ContactSourceLink
    void attach(MainForm& form) override;
    bool probeOutlook() override;
    bool LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                      QObject*& contact) override;
    void AddJournalEntry(qint32 dbCallId, CCall& call) override;
    QObject* newOutlookContact() override;
    void unload() override;

    // LookupHost
    int contactSource() override;
    bool reverseLookupOn() override;
    bool outlookAvailable() override;
    bool debugOrLog() override;
    void LogStr(const QString& text) override;
    QString getTranslation(const QString& text, const QStringList& params = {}) override;
    std::shared_ptr<db::Connection> contactConnection() override;
    std::shared_ptr<db::Connection> systemConnection() override;
    ReverseLookup& reverseLookup() override { return *this; }
    QObject* loadCall(qint32 dbCallId) override;

    NumberLookup& numberLookup() { return m_lookup; }
    OutlookBuffer* buffer() const { return m_buffer.get(); }

private:
    MainForm* m_form = nullptr; // the window that attached; forgotten at its unload
    NumberLookup m_lookup{*this};
    std::unique_ptr<OutlookBuffer> m_buffer;
};
