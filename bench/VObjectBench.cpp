// Time of reading hostile vCards, in the order reported: a 585 KB card whose value is folded into short lines
// (once 39 s), the worst a card within the bounds can be (8 MB of TEL lines each at the parameter bound), and
// a 1.4 MB TEL line of far too many parameters (once 341 s). Reading is linear in the input: the folded card
// and the refused TEL line should take milliseconds, the card at the bounds a few seconds. Run by hand:
// bench_vobject.

#include "platform/outlook/VObject.h"

#include <QElapsedTimer>
#include <cstdio>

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

} // namespace

int main()
{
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
    while (wide.size() + tel.size() < outlook::kMaxTextSize - 16)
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
