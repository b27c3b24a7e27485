#include "common/CallerDisplayText.h"

#include "common/LocGuru.h"
#include "platform/ansi/PlainText.h"

namespace basSingle {

QString CallerDisplayText(const QString& number, const QString& name)
{
    // A name shown alone is isolated as well, so that its direction controls end with it.
    QString text = plaintext::isolated(name);
    if (!number.isEmpty())
        text = (!name.isEmpty() && name != number)
                   ? plaintext::isolated(name) + QStringLiteral(" (") + plaintext::isolated(number) + ')'
                   : number;
    if (text.isEmpty())
        text = ProgramLocGuru().getTranslation(QStringLiteral("(unknown)"));
    return text;
}

} // namespace basSingle
