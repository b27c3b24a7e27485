#include "lookup/ReversePluginQuery.h"

#include "common/ErrorReport.h"
#include "lookup/LookupHost.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Plugin.h"

#include <QFileInfo>
#include <exception>
#include <optional>

namespace lookup {
namespace {

// The leading digits of a text as a number, blanks passed over; 0 when it starts with none.
int leadingNumber(const QString& text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' '))
            continue;
        if (!c.isDigit() || c.unicode() > 127)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// A plug-in's failure as the error report shows it.
struct PluginFailure
{
    ErrInfo info;
};

// Asks one plug-in; a raised error comes back as a PluginFailure.
bool ask(const ReverseHolder& holder, QString& sNumber, QString& sName, QString& sImage, QString& sExtra)
{
    if (!holder.plugin) {
        ErrInfo info;
        info.number = static_cast<int>(ComError::kObjectRequired);
        info.description = QStringLiteral("Object required");
        throw PluginFailure{info};
    }
    bool found = false;
    try {
        found = holder.plugin->ReverseLookup(sNumber, sName, sImage, sExtra);
    } catch (...) {
        ErrInfo info = ErrInfoOf(std::current_exception());
        if (info.source.isEmpty())
            info.source = holder.comKey;
        throw PluginFailure{info};
    }
    // The popup shows the picture file as it stands: only a file that can really be read is kept.
    if (!sImage.isEmpty()) {
        const QFileInfo picture(sImage);
        if (!picture.isFile() || !picture.isReadable())
            sImage.clear();
    }
    return found;
}

void logAsking(LookupHost& host, const QString& sNumber, const ReverseHolder& holder)
{
    host.LogStr(host.getTranslation(QStringLiteral("Reverse-Lookup: %s in %s (Country: %s)"),
                                    {sNumber, holder.comKey, QString::number(holder.countryCode)}));
}

} // namespace

bool QueryReversePlugin(LookupHost& host, const QList<ReverseHolder>& holders, int chosen, QString& sNumber,
                        QString& sName, QString& sImage, QString& sExtra)
{
    bool result = false;
    try {
        if (sNumber.size() < 5) {
            host.LogStr(
                host.getTranslation(QStringLiteral("No reverse lookup: CallerID too short for reverse lookup")));
            return false;
        }

        // Without a selected entry there is no chosen plug-in: asking the holder the position formula names
        // would ask another country's plug-in.
        std::optional<int> chosenCode;
        if (chosen >= 0 && chosen < holders.size()) {
            const ReverseHolder& holder = holders.at(chosen);
            chosenCode = holder.countryCode;
            logAsking(host, sNumber, holder);
            if (ask(holder, sNumber, sName, sImage, sExtra))
                return true;
        }

        QString s = sNumber;
        if (s.startsWith(QLatin1Char('+')))
            s.remove(0, 1);
        else if (s.startsWith(QStringLiteral("00")))
            s.remove(0, 2);
        else
            return result;

        // Only one- and two-digit country codes are recognised.
        const int oneDigit = leadingNumber(s.left(1));
        const int twoDigits = leadingNumber(s.left(2));
        for (const ReverseHolder& p : holders) {
            if (p.countryCode != oneDigit && p.countryCode != twoDigits && p.countryCode != 0)
                continue;
            if (!chosenCode || p.countryCode != *chosenCode) {
                logAsking(host, sNumber, p);
                if (ask(p, sNumber, sName, sImage, sExtra))
                    return true;
            }
            sExtra = p.countryName;
            result = true;
        }
        return result;
    } catch (const PluginFailure& failure) {
        basFuncs::RaiseError(QString(), failure.info, true);
        return result;
    }
}

} // namespace lookup
