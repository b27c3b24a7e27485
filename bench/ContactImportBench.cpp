// Time of an address-book import: 10,000 entries into an empty contact table, then the same book again
// with "Update existing" ticked (every entry matched and rewritten). Each run should stay within 10 s.
// Then the run as the import dialog makes it, in slices of 50 ms between which the window paints and
// answers: the longest slice is how long the window is held at most (it should stay well below 100 ms).
// Run by hand: bench_contact_import [entries, default 10000].

#include "bench/BenchApp.h"
#include "contactmanager/import/AddressBookSource.h"
#include "contactmanager/import/ImportEngine.h"
#include "platform/db/Connection.h"
#include "platform/wab/Wab.h"
#include "testsupport/ContactsTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cstdio>

namespace {

void writeBook(const QString& path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("Cannot write %s", qPrintable(path));
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:First" + n + " Last" + n + "\r\nN:Last" + n + ";First" + n +
                ";;;\r\nADR;TYPE=HOME:;;Street " + n + ";City" + n + ";;;\r\nTEL;TYPE=PREF:+49 30 " + n +
                "\r\nTEL;TYPE=HOME:+49 30 1" + n + "\r\nTEL;TYPE=CELL:+49 170 " + n + "\r\nEND:VCARD\r\n");
    }
}

double importOnce(db::Connection& conn, bool update)
{
    wab::Handle handle = 0;
    if (wab::kWabOpen(handle) != -1)
        qFatal("The address book does not open");
    contactimport::ImportOptions options;
    options.updateExisting = update;
    contactimport::ImportEngine engine(conn, contactimport::ContactColumns::fromSettings(), options);
    contactimport::AddressBookSource source(handle, [] { return QUuid::createUuid().toString().toUpper(); });
    QElapsedTimer timer;
    timer.start();
    const contactimport::ImportResult result = engine.run(source);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    wab::kWabClose(handle);
    std::printf("  saved %d, errors %d%s\n", result.saved, result.errors, result.failed ? ", FAILED" : "");
    return seconds;
}

// The dialog's run: slices of 50 ms; gives the longest slice in milliseconds.
double importInSlices(db::Connection& conn, double* total)
{
    wab::Handle handle = 0;
    if (wab::kWabOpen(handle) != -1)
        qFatal("The address book does not open");
    contactimport::ImportOptions options;
    options.updateExisting = true;
    contactimport::ImportEngine engine(conn, contactimport::ContactColumns::fromSettings(), options);
    contactimport::AddressBookSource source(handle, [] { return QUuid::createUuid().toString().toUpper(); });
    QElapsedTimer whole;
    whole.start();
    double longest = 0;
    QElapsedTimer slice;
    slice.start();
    bool more = engine.start(source);
    longest = double(slice.nsecsElapsed()) / 1e6;
    int slices = 0;
    int longestAt = 0;
    while (more) {
        slice.restart();
        more = !engine.step(50);
        ++slices;
        const double ms = double(slice.nsecsElapsed()) / 1e6;
        if (ms > longest) {
            longest = ms;
            longestAt = slices;
        }
    }
    std::printf("  %d slices, the longest is number %d\n", slices, longestAt);
    *total = double(whole.nsecsElapsed()) / 1e9;
    wab::kWabClose(handle);
    const contactimport::ImportResult& result = engine.result();
    std::printf("  saved %d, errors %d%s\n", result.saved, result.errors, result.failed ? ", FAILED" : "");
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int entries = benchsupport::countArgument(argc, argv, 1, 10000);
    const benchsupport::FreshHome home;
    QString error;
    const QString connectString = createContactsTable(&error);
    if (connectString.isEmpty())
        qFatal("%s", qPrintable(error));
    writeBook(wab::bookPath(), entries);

    auto conn = db::Connection::create();
    conn->open(connectString);
    std::printf("bench_contact_import: %d address-book entries\n", entries);
    const double first = importOnce(*conn, false);
    std::printf("into an empty table:      %.2f s (target <= 10 s)\n", first);
    const double second = importOnce(*conn, true);
    std::printf("again, updating existing: %.2f s (target <= 10 s)\n", second);
    double total = 0;
    const double longest = importInSlices(*conn, &total);
    std::printf("in the dialog's slices:   %.2f s, longest slice %.1f ms (target < 100 ms)\n", total, longest);
    return 0;
}
