// Time of reading hostile vCards, in the order reported: a 585 KB card whose value is folded into short lines
// (once 39 s), the worst a card within the bounds can be (8 MB of TEL lines each at the parameter bound), and
// a 1.4 MB TEL line of far too many parameters (once 341 s). Reading is linear in the input: the folded card
// and the refused TEL line should take milliseconds, the card at the bounds a few seconds.
// Then a phone's export: one file of N ordinary cards (50,000 by default, 8.8 MB), read card by card from the file
// as the address book reads it, the lines the lookups keep: the time, and the resident peak of this process before
// and after (what one card costs, not the file); first, before the hostile cards raise the peak. Run by hand:
// bench_vobject [--export N].
// bench_vobject --folder-count N (50,000 by default): a folder of one export of N cards, each with a 6,000-byte photo
// (420 MB), counted as the address-book settings' Test counts it (a card at a time, nothing kept) and then as the
// folder's Items count it (every card read and kept): the time of each and the resident peak after each.

#include "bench/ProcessStatus.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/VObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

double readSeconds(const QByteArray& text, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const qsizetype read = outlook::parseComponents(text, &error).size();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%s: %lld bytes, %lld components, %.3f s%s%s\n", what, static_cast<long long>(text.size()),
                static_cast<long long>(read), seconds, error.isEmpty() ? "" : ", ", qPrintable(error));
    return seconds;
}

int folderCount(int cards)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    QDir().mkpath(folder);
    {
        QFile out(folder + "/export.vcf");
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(6000, '\x5a').toBase64();
        for (qsizetype at = 74; at < photo.size(); at += 77)
            photo.insert(at, "\r\n ");
        for (int i = 0; i < cards; ++i)
            out.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c" + QByteArray::number(i) + "\r\nFN:Card " +
                      QByteArray::number(i) + "\r\nTEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) + "\r\n" +
                      photo + "\r\nEND:VCARD\r\n");
    }
    const qint64 pid = QCoreApplication::applicationPid();
    std::printf("a folder of one export of %d cards with photos, %lld bytes; resident peak %.1f MB\n", cards,
                static_cast<long long>(QFileInfo(folder + "/export.vcf").size()), statusMB(pid, "VmHWM"));
    QElapsedTimer timer;
    timer.start();
    const std::optional<int> counted = outlook::Store(dir.path()).countItems(folder);
    std::printf("counted as Test counts it: %d items in %.3f s; resident peak %.1f MB\n", counted.value_or(-1),
                double(timer.nsecsElapsed()) / 1e9, statusMB(pid, "VmHWM"));
    timer.restart();
    const int items = outlook::Folder(std::make_shared<outlook::Store>(dir.path()), folder).Items().Count();
    std::printf("counted by the folder's Items: %d items in %.3f s; resident peak %.1f MB\n", items,
                double(timer.nsecsElapsed()) / 1e9, statusMB(pid, "VmHWM"));
    return counted == items ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int exported = 50000;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--folder-count"))
            return folderCount(i + 1 < arguments.size() ? arguments[i + 1].toInt() : 50000);
        if (arguments[i] == QLatin1String("--export") && i + 1 < arguments.size())
            exported = arguments[i + 1].toInt();
    }

    // Written to a file first, so that the text is never held by this process.
    QTemporaryDir dir;
    const QString path = dir.filePath("export.vcf");
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < exported; ++i)
            out.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card" + QByteArray::number(i) + "\r\nTEL;TYPE=home:040 " +
                      QByteArray::number(1000000 + i) + "\r\nTEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) +
                      "\r\nEMAIL;TYPE=home:card" + QByteArray::number(i) + "@example.org\r\nFN:Card " +
                      QByteArray::number(i) + "\r\nN:Card " + QByteArray::number(i) + ";;;;\r\nEND:VCARD\r\n");
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const double before = statusMB(QCoreApplication::applicationPid(), "VmHWM");
    QElapsedTimer timer;
    timer.start();
    outlook::ComponentReader reader(in, true, outlook::lookupLines());
    outlook::ReadComponent card;
    int cards = 0;
    QString last;
    while (reader.next(card)) {
        ++cards;
        last = card.component.text(QStringLiteral("FN"));
    }
    std::printf("an export of %d cards, %lld bytes, read card by card: %d cards (the last \"%s\") in %.3f s; "
                "resident peak %.1f MB before, %.1f MB after%s%s\n",
                exported, static_cast<long long>(in.size()), cards, qPrintable(last),
                double(timer.nsecsElapsed()) / 1e9, before, statusMB(QCoreApplication::applicationPid(), "VmHWM"),
                reader.error().isEmpty() ? "" : ", ", qPrintable(reader.error()));

    QByteArray folded = "BEGIN:VCARD\r\nNOTE:x";
    while (folded.size() < 585 * 1024)
        folded += "\r\n x";
    folded += "\r\nEND:VCARD\r\n";
    readSeconds(folded, "folded card");

    QByteArray tel = "TEL";
    for (int i = 0; i < outlook::kMaxParameters; ++i)
        tel += ";X" + QByteArray::number(i) + "=1";
    tel += ":1\r\n";
    QByteArray wide = "BEGIN:VCARD\r\n";
    while (wide.size() + tel.size() < outlook::kMaxComponentSize - 16)
        wide += tel;
    wide += "END:VCARD\r\n";
    readSeconds(wide, "card of wide TEL lines");

    QByteArray overlong = "BEGIN:VCARD\r\nTEL";
    while (overlong.size() < 1400 * 1024)
        overlong += ";WORK";
    overlong += ":1\r\nEND:VCARD\r\n";
    readSeconds(overlong, "TEL line over the parameter bound");

    return 0;
}
