#include "testsupport/BidiOrder.h"

#include <QGuiApplication>
#include <QTextLayout>

namespace testsupport {

bool readsLeftToRight(const QString& shown, const QString& part)
{
    const qsizetype at = shown.indexOf(part);
    if (at < 0 || part.isEmpty())
        return false;
    QTextLayout layout(shown, QGuiApplication::font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    for (qsizetype i = 1; i < part.size(); ++i) {
        if (line.cursorToX(int(at + i)) <= line.cursorToX(int(at + i - 1)))
            return false;
    }
    return true;
}

} // namespace testsupport
