#include "common/CallerDisplayText.h"

#include "common/LocGuru.h"
#include "platform/ansi/PlainText.h"

namespace basSingle {

QString CallerDisplayText(const QString& number, const QString& name)
{
    QString text = name;
    if (!number.isEmpty())
        text = (!name.isEmpty() && name != number)
                   ? plaintext::isolated(name) + QStringLiteral(" (") + plaintext::isolated(number) + ')'
                   : number;
    if (text.isEmpty())
        text = ProgramLocGuru().getTranslation(QStringLiteral("(unknown)"));
    return text;
}

} // namespace basSingle
