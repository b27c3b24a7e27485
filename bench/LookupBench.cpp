// Time of LookupNumber, hits and misses: over 100,000 contacts in contacts.mdb, and over a 10,000-contact
// address book once its numbers are buffered; the buffer's rebuild time is reported too. Prints the
// median and the slowest lookup of each kind. Run by hand: bench_lookup [lookups per kind, default 400].
// bench_lookup --long-numbers [rows, default 2000]: rows and cards with numbers of 10,000 digits, and the calls
// meanwhile.

#include "bench/BenchApp.h"
#include "common/Settings.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberLookup.h"
#include "lookup/OutlookBuffer.h"
#include "lookup/ReverseLookup.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Rows written to contacts.mdb; the contacts.mdb runs of measure pick their numbers among these
// indices, so every hit names a stored row.
constexpr int kContacts = 100000;
// vCard files written for the address book; the buffered runs of measure pick among these indices.
constexpr int kCards = 10000;

// The lookup's host and its reverse lookup in one object, answering with fixed values: no reverse
// lookup, no log and each translation is the text unchanged. Only `source` changes during a run:
// it stays 1 for the contacts.mdb lookups, and main and longNumbers set it to 2 before the address
// book lookups.
class BenchHost : public LookupHost, public ReverseLookup
{
public:
    int contactSource() override { return source; }
    bool reverseLookupOn() override { return false; }
    bool outlookAvailable() override { return true; }
    bool debugOrLog() override { return false; }
    bool listening() override { return false; }
    void LogStr(const QString&) override {}
    QString getTranslation(const QString& text, const QStringList&) override { return text; }
    std::shared_ptr<db::Connection> contactConnection() override { return contactConn; }
    std::shared_ptr<db::Connection> systemConnection() override { return systemConn; }
    // Returns the object itself, so QueryReversePluginLater below answers each reverse request.
    ReverseLookup& reverseLookup() override { return *this; }
    QObject* loadCall(qint32) override { return nullptr; }
    // The reverse lookup is off.
    void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) override { done(false, values); }

    int source = 1;
    // Handed out by contactConnection and systemConnection; the bench opens neither of them
    // itself.
    std::shared_ptr<db::Connection> contactConn = db::Connection::create();
    std::shared_ptr<db::Connection> systemConn = db::Connection::create();
};

// The Jet connect string for a file, used both to fill contacts.mdb and, saved as
// Data/ConnectString, to point the lookup at the same file.
QString jet(const QString& file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False";
}

// Builds the file from a schema script in the share directory; an unreadable script or a failed
// build ends the process through qFatal.
void makeDatabase(const QString& file, const QString& schemaName)
{
    QFile schema(paths::shareDir() + "/schema/" + schemaName);
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(schema.fileName()));
    QString error;
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &error))
        qFatal("%s", qPrintable(error));
}

// A stored number in one of the usual forms: +49 30 1234567, 030/1234567, (030) 123 45 67.
QString formatted(int i)
{
    // Area codes run from 30 to 99 and local numbers from 1000000 up; e.g. i = 5 gives area 35 and
    // local 1000005.
    const QString area = QString::number(30 + i % 70);
    const QString local = QString::number(1000000 + i);
    // i % 3 picks the form; e.g. i = 2 gives area 32 and local 1000002, split as "(032) 100 00
    // 02".
    switch (i % 3) {
    case 0:
        return "+49 " + area + " " + local;
    case 1:
        return "0" + area + "/" + local;
    default:
        return "(0" + area + ") " + local.left(3) + " " + local.mid(3, 2) + " " + local.mid(5);
    }
}

// The number of contact i as it is dialled, with no separators: i = 2 gives 0321000002, which must
// match the stored "(032) 100 00 02". For i = 0 the stored form is +49 30 1000000, so that hit
// also needs CountryCode 49.
QString dialled(int i)
{
    return "0" + QString::number(30 + i % 70) + QString::number(1000000 + i);
}

// The machine is shared: the thread's CPU time shows what the lookup itself costs.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes copies, so sorting leaves the caller's vectors as they were; the median is the element at
// size / 2, e.g. element 200 of 400 sorted times.
void report(const char* what, std::vector<double> ms, std::vector<double> cpu)
{
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-34s median %.3f ms  slowest %.3f ms  CPU median %.3f ms  slowest %.3f ms  (%zu lookups)\n", what,
                ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2], cpu.back(), ms.size());
}

void measure(NumberLookup& lookup, const char* what, int count, int population, bool hits)
{
    std::vector<double> times;
    std::vector<double> cpu;
    for (int n = 0; n < count; ++n) {
        // 7919 is prime and shares no factor with 100,000 or 10,000, so for n below the population
        // every lookup gets a different index, spread across the table rather than in order; e.g.
        // n = 13 gives 102,947 % 100,000 = 2,947. The product is widened to qint64 so a large
        // count cannot overflow it.
        const int i = int((qint64(n) * 7919) % population);
        // Misses are 0900000000 and up; the stored numbers in area 90 read 0901… and the mobiles
        // 0171…, so none of them matches.
        QString number = hits ? dialled(i) : "0" + QString::number(900000000 + n);
        QString key, name, picture, extra;
        QObject* contact = nullptr;
        QElapsedTimer t;
        const double cpuStart = cpuMs();
        t.start();
        // Besides the bool, LookupNumber fills the four strings and may hand back a contact
        // object, which is deleted right after the timing.
        const bool found = lookup.LookupNumber(number, key, name, picture, extra, contact);
        times.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuStart);
        delete contact;
        // A hit that is not found, or a miss that is, ends the run, so every reported time belongs
        // to a correct answer.
        if (found != hits)
            qFatal("%s: lookup %d gave %d", what, n, found);
    }
    report(what, times, cpu);
}

// The resident high-water mark of the process, in MB.
double peakMb()
{
    // VmHWM is given in kB; dividing by 1024 gives MB.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Wall time only; when `name` is given it receives the found name, so the printed line shows which
// contact answered.
double timeLookup(NumberLookup& lookup, const QString& dialledNumber, QString* name = nullptr)
{
    QString number = dialledNumber, key, found, picture, extra;
    QObject* contact = nullptr;
    QElapsedTimer t;
    t.start();
    lookup.LookupNumber(number, key, found, picture, extra, contact);
    delete contact;
    if (name)
        *name = found;
    return t.nsecsElapsed() / 1e6;
}

// --long-numbers: `rows` contact rows, and as many cards, with a number of 10,000 digits (no number: none is
// longer than 250 characters), and one real contact after them. Calls while the index and the buffer are read,
// and after; the direct search with buffering off; the resident high-water mark.
int longNumbers(BenchHost& host, const QString& dataDir, const QString& pim, int rows)
{
    // The ten digits repeated 1,000 times: a number of 10,000 characters.
    const QString huge = QString("0301234567").repeated(1000);
    {
        auto conn = db::Connection::create();
        conn->open(jet(dataDir + "contacts.mdb"));
        // All inserts share one transaction, committed once after the last row.
        db::Transaction fill(*conn);
        for (int i = 0; i < rows; ++i)
            conn->executeCommand("INSERT INTO Contacts (ContactGUID, LastName, TelPrivate) VALUES (?, ?, ?)",
                                 {QString("g%1").arg(i), "Long", huge});
        // Inserted after the long rows; +49 30 1234567 is, with CountryCode 49, the 0301234567
        // that each timed call dials.
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, LastName, TelPrivate) VALUES ('real', 'Real', ?)",
                             {"+49 30 1234567"});
        fill.commit();
    }
    std::printf("%d rows and %d cards of 10,000 digits; resident peak after the set-up %.0f MB\n", rows, rows,
                peakMb());
    QString name;
    {
        // Scoped so this lookup is destroyed before the address book part builds its own.
        NumberLookup lookup(host);
        QElapsedTimer t;
        t.start();
        lookup.prepareIndex();
        // prepareIndex has only started the read, so this call runs before the index is loaded.
        const double early = timeLookup(lookup, "0301234567", &name);
        std::printf("contacts.mdb: a call while the index is read %.1f ms (%s)\n", early, qPrintable(name));
        // Runs the event loop, waiting up to 50 ms a pass, until the index reports its first load.
        while (lookup.contactIndex().loads() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("contacts.mdb: index read on a worker in %.0f ms\n", t.nsecsElapsed() / 1e6);
        const double after = timeLookup(lookup, "0301234567", &name);
        std::printf("contacts.mdb: a call after %.1f ms (%s)\n", after, qPrintable(name));
    }

    QDir().mkpath(pim);
    for (int i = 0; i < rows; ++i) {
        // Names are padded to six digits, e.g. 000042.vcf.
        QFile f(pim + QString("/%1.vcf").arg(i, 6, 10, QChar('0')));
        f.open(QIODevice::WriteOnly);
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "\r\nFN:Long\r\nTEL:" + huge.toUtf8() +
                "\r\nEND:VCARD\r\n");
    }
    QFile real(pim + "/real.vcf");
    real.open(QIODevice::WriteOnly);
    real.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:real\r\nFN:Real\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\n");
    real.close();
    // From here on the lookups go to the address book.
    host.source = 2;
    NumberLookup lookup(host);
    QTimer timer;
    timer.setInterval(100);
    // The buffer is driven by the timer; the direct tick below starts the fill without waiting 100
    // ms.
    OutlookBuffer buffer(host, timer);
    bool filled = false;
    int numbers = -1;
    // `numbers` stays -1 when the fill fails; `filled` ends the wait either way.
    QObject::connect(&buffer, &OutlookBuffer::finished, [&](int count, bool ok) {
        numbers = ok ? count : -1;
        filled = true;
    });
    QElapsedTimer t;
    t.start();
    buffer.tmrBufferOutlookContacts_Timer();
    // Called right after the fill has started, before the wait for finished below.
    const double during = timeLookup(lookup, "0301234567", &name);
    std::printf("address book: a call during the buffer's fill %.1f ms (%s)\n", during, qPrintable(name));
    while (!filled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("address book: buffer filled in %.0f ms (%d numbers)\n", t.nsecsElapsed() / 1e6, numbers);
    // Read once more after the fill, so the buffer index holds the new numbers before the buffered
    // call is timed.
    lookup.prepareIndex();
    while (lookup.bufferIndex().loads() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double buffered = timeLookup(lookup, "0301234567", &name);
    std::printf("address book: a buffered call %.1f ms (%s)\n", buffered, qPrintable(name));
    // Saved before the next lookup, so that lookup runs with buffering off.
    basCalindo::SaveRegSetting("Outlook", "BufferContacts", "0");
    // The waiting lookup runs the direct search on the calling thread: what the call's road runs on its thread.
    const double direct = timeLookup(lookup, "0301234567", &name);
    std::printf("address book: the direct search %.1f ms (%s)\n", direct, qPrintable(name));
    std::printf("resident peak %.0f MB\n", peakMb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Long mode only when --long-numbers is the first argument; its count is then read from the
    // second argument, otherwise from the first.
    const bool longMode = argc > 1 && QByteArray(argv[1]) == "--long-numbers";
    const int count = benchsupport::countArgument(argc, argv, longMode ? 2 : 1, longMode ? 2000 : 400, 10);
    const benchsupport::FreshHome home;
    const QString dataDir = home.path() + "/data/";
    QDir().mkpath(dataDir);
    basCalindo::SaveRegSetting(QString(), "InstallDir", dataDir);

    makeDatabase(dataDir + "contacts.mdb", "contacts.sql");
    makeDatabase(dataDir + "cdsystem.mdb", "cdsystem.sql");
    if (longMode) {
        // Long mode maps only the key, the last name and one number column.
        const QPair<const char*, const char*> settings[] = {
            {"DBTable", "Contacts"}, {"PrimKey", "ContactGUID"}, {"LastName", "LastName"}, {"Number1", "TelPrivate"}};
        for (const auto& [name, value] : settings)
            basCalindo::SaveRegSetting("Data", name, value);
        basCalindo::SaveRegSetting("Data", "ConnectString", jet(dataDir + "contacts.mdb"));
        basCalindo::SaveRegSetting("Options", "CountryCode", "49");
        BenchHost host;
        return longNumbers(host, dataDir, home.path() + "/pim/contacts", count);
    }
    {
        auto conn = db::Connection::create();
        conn->open(jet(dataDir + "contacts.mdb"));
        db::Transaction fill(*conn);
        // Each row i stores formatted(i) as its private number and 0171 5000000+i as its mobile,
        // all within one transaction.
        for (int i = 0; i < kContacts; ++i)
            conn->executeCommand("INSERT INTO Contacts (ContactGUID, FirstName, LastName, Company, TelPrivate, Mobile) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 {QString("g%1").arg(i), "First", QString("Last %1").arg(i), "Company", formatted(i),
                                  QString("0171 %1").arg(5000000 + i)});
        fill.commit();
    }
    // Maps the lookup's fields to the Contacts columns, with the mobile as the second number.
    const QPair<const char*, const char*> data[] = {
        {"DBTable", "Contacts"},   {"PrimKey", "ContactGUID"}, {"FirstName", "FirstName"}, {"LastName", "LastName"},
        {"ExtraField", "Company"}, {"Picture", "Picture"},     {"Number1", "TelPrivate"},  {"Number2", "Mobile"}};
    for (const auto& [name, value] : data)
        basCalindo::SaveRegSetting("Data", name, value);
    basCalindo::SaveRegSetting("Data", "ConnectString", jet(dataDir + "contacts.mdb"));
    // The numbers are German ones, some stored in the national form that callers are dialled in.
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");

    BenchHost host;
    // Prints wall time and this thread's CPU time for one call.
    const auto timeOneLookup = [](NumberLookup& lookup, const char* what, const QString& dialledNumber) {
        QString number = dialledNumber, key, name, picture, extra;
        QObject* contact = nullptr;
        QElapsedTimer t;
        const double cpuStart = cpuMs();
        t.start();
        lookup.LookupNumber(number, key, name, picture, extra, contact);
        delete contact;
        std::printf("contacts.mdb, %d contacts: %s %.1f ms, CPU %.1f ms\n", kContacts, what, t.nsecsElapsed() / 1e6,
                    cpuMs() - cpuStart);
    };
    {
        // A call that comes while the index is still being read is answered by the query.
        NumberLookup early(host);
        // A lookup of its own, so its index is unloaded when the call comes; the lookup timed
        // after it starts fresh.
        early.prepareIndex();
        timeOneLookup(early, "a call while the index is read (the query)", dialled(3));
    }
    NumberLookup lookup(host);
    {
        // Monitoring starts: the index is read on a worker while the event loop goes on.
        QElapsedTimer t;
        t.start();
        lookup.prepareIndex();
        while (lookup.contactIndex().loads() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("contacts.mdb, %d contacts: index read on a worker in %.0f ms\n", kContacts,
                    t.nsecsElapsed() / 1e6);
    }
    // The first two calls are timed apart from the runs below, after the index has loaded.
    timeOneLookup(lookup, "first call after the start", dialled(1));
    timeOneLookup(lookup, "second call", dialled(2));
    measure(lookup, "contacts.mdb hits", count, kContacts, true);
    measure(lookup, "contacts.mdb misses", count, kContacts, false);

    const QString pim = home.path() + "/pim/contacts";
    QDir().mkpath(pim);
    for (int i = 0; i < kCards; ++i) {
        // Names are padded to five digits, e.g. 00042.vcf.
        QFile f(pim + QString("/%1.vcf").arg(i, 5, 10, QChar('0')));
        f.open(QIODevice::WriteOnly);
        // Card i carries the same two numbers as row i of contacts.mdb, so dialled(i) hits card i.
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "\r\nN:Last " + QByteArray::number(i) +
                ";First;;;\r\nFN:First Last\r\nORG:Company\r\nTEL;TYPE=home,voice:" + formatted(i).toUtf8() +
                "\r\nTEL;TYPE=cell:0171 " + QByteArray::number(5000000 + i) + "\r\nEND:VCARD\r\n");
    }
    // The copy as the program makes it: the timer's first tick starts it on the buffer's thread.
    QTimer timer;
    timer.setInterval(100);
    OutlookBuffer buffer(host, timer);
    int rows = -1;
    bool filled = false;
    QObject::connect(&buffer, &OutlookBuffer::finished, [&](int count, bool ok) {
        rows = ok ? count : -1;
        filled = true;
    });
    QElapsedTimer rebuild;
    rebuild.start();
    buffer.tmrBufferOutlookContacts_Timer();
    while (!filled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("address book, %d contacts: rebuild of the number buffer %.0f ms (%d numbers)\n", kCards,
                rebuild.nsecsElapsed() / 1e6, rows);

    // The lookup asks the host for contactSource, so from here it searches the address book.
    host.source = 2;
    lookup.prepareIndex();
    // Waits for the buffer index, not the contact index, now that the source is the address book.
    while (lookup.bufferIndex().loads() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    {
        QString number = dialled(2), key, name, picture, extra;
        QObject* contact = nullptr;
        QElapsedTimer t;
        t.start();
        lookup.LookupNumber(number, key, name, picture, extra, contact);
        delete contact;
        // Timed alone, since this first lookup also reads the store's ids.
        std::printf("address book: first lookup (reads the store's ids) %.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    // kCards as the population keeps every hit index below 10,000, among the cards written.
    measure(lookup, "address book (buffered) hits", count, kCards, true);
    measure(lookup, "address book (buffered) misses", count, kCards, false);
    return 0;
}
