#include "monitor/contacts/MainFormContacts.h"

#include "common/LogFile.h"
#include "common/OutlookHelpers.h"
#include "lookup/JournalEntry.h"
#include "lookup/OutlookBuffer.h"
#include "monitor/calls/CCall.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/mainform/MainForm.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/outlook/OutlookItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

MainFormContacts::MainFormContacts() = default;

MainFormContacts::~MainFormContacts()
{
    unload();
}

void MainFormContacts::attach(MainForm& form)
{
    if (m_form == &form)
        return;
    m_form = &form;
    m_buffer = std::make_unique<OutlookBuffer>(*this, *form.tmrBufferOutlookContacts);
    QObject::connect(form.tmrBufferOutlookContacts, &QTimer::timeout, m_buffer.get(),
                     [buffer = m_buffer.get()] { buffer->tmrBufferOutlookContacts_Timer(); });
}

bool MainFormContacts::probeOutlook()
{
    try {
        // The contacts folder and its subfolders must be readable for the address book to be offered.
        (void)basCalindo::OutlookContactsFolder().Folders();
        return true;
    } catch (const ComError&) {
        return false;
    }
}

bool MainFormContacts::LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                                    QObject*& contact)
{
    return m_lookup.LookupNumber(number, key, name, picture, extra, contact);
}

void MainFormContacts::AddJournalEntry(qint32 dbCallId, CCall& call)
{
    QObject* record = &call;
    lookup::AddJournalEntry(*this, dbCallId, record);
}

QObject* MainFormContacts::newOutlookContact()
{
    if (!gOutlookAvailable)
        return nullptr;
    try {
        return basCalindo::OutlookContactsFolder().Items().Add(QStringLiteral("IPM.Contact")).release();
    } catch (const ComError&) {
        return nullptr;
    }
}

void MainFormContacts::unload()
{
    m_buffer.reset();
    m_form = nullptr;
    if (objSystemConn) {
        try {
            if (objSystemConn->isOpen())
                objSystemConn->close();
        } catch (const db::DbError&) {
        }
        objSystemConn.reset();
    }
}

int MainFormContacts::contactSource()
{
    return m_form ? m_form->cmbDataConnection->currentIndex() : 0;
}

bool MainFormContacts::reverseLookupOn()
{
    return m_form && m_form->cbReverseLookup->checkState() == Qt::Checked;
}

bool MainFormContacts::outlookAvailable()
{
    return gOutlookAvailable;
}

bool MainFormContacts::debugOrLog()
{
    return basFuncs::logFlags().debug || basFuncs::logFlags().log;
}

void MainFormContacts::LogStr(const QString& text)
{
    if (m_form)
        m_form->DoLogStr(text);
}

QString MainFormContacts::getTranslation(const QString& text, const QStringList& params)
{
    QVariantList values;
    for (const QString& p : params)
        values << p;
    return MainForm::T(text, values);
}

std::shared_ptr<db::Connection> MainFormContacts::contactConnection()
{
    if (!gContactConn)
        gContactConn = db::Connection::create();
    return gContactConn;
}

std::shared_ptr<db::Connection> MainFormContacts::systemConnection()
{
    if (!objSystemConn)
        objSystemConn = db::Connection::create();
    return objSystemConn;
}

QObject* MainFormContacts::loadCall(qint32 dbCallId)
{
    auto call = std::make_unique<CCall>();
    try {
        if (!call->LoadCall(dbCallId))
            return nullptr;
    } catch (const db::DbError&) {
        return nullptr;
    }
    return call.release();
}
