#pragma once

#include "lookup/ContactIndex.h"
#include "lookup/LookupHost.h"
#include "lookup/ReverseLookup.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// Reads a number index at once, on the test's thread, so that it is ready when prepared.
inline const ContactIndex::Runner kIndexAtOnce = [](auto read, auto apply) { apply(read()); };

// The main window as the lookup sees it, with what it was told.
class FakeLookupHost : public LookupHost, public ReverseLookup
{
public:
    FakeLookupHost();

    int contactSource() override { return source; }
    bool reverseLookupOn() override { return reverseOn; }
    bool outlookAvailable() override { return outlookReady; }
    bool debugOrLog() override { return debug; }
    bool listening() override { return listeningNow; }
    void LogStr(const QString& text) override { log << text; }
    QString getTranslation(const QString& text, const QStringList& params = {}) override;
    std::shared_ptr<db::Connection> contactConnection() override { return contactConn; }
    std::shared_ptr<db::Connection> systemConnection() override { return systemConn; }
    ReverseLookup& reverseLookup() override { return *this; }
    void refillBuffer() override { ++refills; }
    QObject* loadCall(qint32 dbCallId) override { return loader ? loader(dbCallId) : nullptr; }
    // The fake's plug-ins all answer at once.
    void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) override;

    int source = 1;
    bool reverseOn = false;
    bool outlookReady = true;
    bool debug = true;
    bool listeningNow = false;
    QStringList log;
    std::shared_ptr<db::Connection> contactConn;
    std::shared_ptr<db::Connection> systemConn;
    std::function<QObject*(qint32)> loader;
    // The reverse lookup's answer: result, name, extra; and how often it was asked.
    bool reverseResult = false;
    QString reverseName;
    QString reverseExtra;
    int reverseAsked = 0;
    int refills = 0; // how often a new copy of the number buffer was asked for
};

// A temporary home with contacts.mdb (the contact manager's layout and the Data settings naming it),
// cdsystem.mdb, the address book's root with its contacts folder, and boxes answered unseen.
class LookupFixture : public TempHomeTest
{
protected:
    LookupFixture();
    ~LookupFixture() override;

    // Adds a row to table Contacts.
    void addContact(const QString& guid, const QString& first, const QString& last, const QString& company,
                    const QVariant& telPrivate, const QVariant& mobile = QVariant(),
                    const QByteArray& picture = QByteArray());
    // Writes a vCard below the address book's root.
    QString writeCard(const QString& relative, const QString& uid, const QString& last, const QString& first,
                      const QStringList& tels, const QString& company = QString(), const QByteArray& photo = {});
    static QString jet(const QString& file);
    // The texts of the boxes shown so far.
    QStringList boxes() const;
    // The icon of the last box shown (its style's icon bits); -1 when none was shown.
    int lastIcon() const;

    FakeLookupHost host;
    MsgBoxSeam seam;
    QString pim;
};
