/*
 * Helpers for checking how text reads on screen. readsLeftToRight lays the whole text out as one
 * line in the application font and checks that the caret x rises across every character boundary
 * of the part. holdsDirectionControl scans the text for explicit direction control characters.
 */
#include "testsupport/BidiOrder.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>

namespace testsupport {

bool readsLeftToRight(const QString& shown, const QString& part)
{
    const qsizetype at = shown.indexOf(part);
    if (at < 0 || part.isEmpty())
        return false;
    QTextLayout layout(shown, QGuiApplication::font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width this large keeps the whole text on one line, so the x positions can be compared.
    line.setLineWidth(100000);
    layout.endLayout();
    // The loop starts at 1 and compares each boundary with the one before; a one-character part
    // always passes.
    for (qsizetype i = 1; i < part.size(); ++i) {
        if (line.cursorToX(int(at + i)) <= line.cursorToX(int(at + i - 1)))
            return false;
    }
    return true;
}

bool holdsDirectionControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    });
}

} // namespace testsupport
