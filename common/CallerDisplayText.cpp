#include "common/CallerDisplayText.h"

#include "common/LocGuru.h"

namespace basSingle {

QString CallerDisplayText(const QString& number, const QString& name)
{
    QString text = name;
    if (!number.isEmpty())
        text = (!name.isEmpty() && name != number) ? name + QStringLiteral(" (") + number + ')' : number;
    if (text.isEmpty())
        text = ProgramLocGuru().getTranslation(QStringLiteral("(unknown)"));
    return text;
}

} // namespace basSingle
