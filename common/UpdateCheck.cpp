#include "common/UpdateCheck.h"

#include "common/BoxQueue.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/MsgBoxes.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "platform/msgbox/MsgBox.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

namespace basCalindo {

namespace {

// A reply value that should be a number and is not ends the run, as a failed conversion did.
struct ConversionFailed
{
};

// The settings an update server may write: a section and a value name ("*" for any name in that
// section). Nothing else: a reply must never choose code, credentials or where data goes.
struct WritableSetting
{
    const char* section;
    const char* name;
};
constexpr WritableSetting kServerWritable[] = {
    {"", "Look4Update"},
    {"", "UpdateInterVal"},
    {"Warnings", "*"},
};

// The whole number a text converts to, rounded half to even; nothing for a text that is no number.
std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int whole16(const QString& text)
{
    const std::optional<double> value = number(text);
    if (!value)
        throw ConversionFailed{};
    const double rounded = std::nearbyint(*value);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        throw ConversionFailed{};
    return static_cast<int>(rounded);
}

// Style numbers reach 4,096 and more (system-modal, foreground), beyond 16 bits only in theory.
int wholeStyle(const QString& text)
{
    const std::optional<double> value = number(text);
    if (!value || std::fabs(*value) > std::numeric_limits<int>::max())
        throw ConversionFailed{};
    return static_cast<int>(std::nearbyint(*value));
}

bool isWebAddress(const QString& url, bool secureOnly)
{
    const QString trimmed = url.trimmed();
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return true;
    return !secureOnly && trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

void log(const QString& text)
{
    basFuncs::LogToFile(QStringLiteral("Update check: ") + text);
}

// Opens a page the reply names, with the desktop; nothing but http(s) addresses, and nothing is run.
void openAddress(const QString& url)
{
    if (!isWebAddress(url, false)) {
        log(QStringLiteral("not opened, not a web address: %1").arg(url));
        return;
    }
    mShellExecute::OpenDocument(url.trimmed(), 10, {}, QString(), QStringLiteral("open"), modMsgbox::GetOwnerWindow());
}

int showBox(const QString& prompt, int style)
{
    return MsgBox::show(prompt, style, QString(), modMsgbox::GetOwnerWindow());
}

QString T(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

// The steps that act on the reply; a reply value that does not convert ends them (ConversionFailed).
void handleReply(UpdateReplyDocument& reply, const QString& ownVersion)
{
    const QString actVersion = reply.getElementValue(QStringLiteral("ActVersion"));
    if (basFuncs::CompareVersion(actVersion, ownVersion) > 0) {
        const QString offer =
            !reply.getElementValue(QStringLiteral("IfUpdate/UpdateMsg")).isEmpty()
                ? reply.getElementValue(QStringLiteral("UpdateMsg"))
                : T(QStringLiteral("There is a newer version %s of Calindo available.{\\r}Do you want to open the "
                                   "downloadpage now?"),
                    {actVersion});
        const std::optional<double> ask = number(reply.getElementValue(QStringLiteral("IfUpdate/AskUpdateBox")));
        if (!ask)
            throw ConversionFailed{};
        if (*ask == 1) {
            const int style = wholeStyle(reply.getElementValue(QStringLiteral("IfUpdate/AskUpdateBoxStyle")));
            if (showBox(offer, style) == msgbox::vbYes) {
                const QString page = reply.getElementValue(QStringLiteral("IfUpdate/UpdateURL"));
                if (!page.isEmpty())
                    openAddress(page);
            }
        }
    }

    const QString forced = reply.getElementValue(QStringLiteral("ForceURL"));
    if (!forced.isEmpty())
        openAddress(forced);

    const QString message = reply.getElementValue(QStringLiteral("ShowMsgBox"));
    if (!message.isEmpty())
        showBox(message, msgbox::vbInformation);

    for (int n = 0;; ++n) {
        const QString entry = QStringLiteral("SetRegVal/RegVal[@id=%1]/").arg(n);
        const QString value = reply.getElementValue(entry + QStringLiteral("Val"));
        if (value.isEmpty())
            break;
        const QString section = reply.getElementValue(entry + QStringLiteral("Path"));
        const QString name = reply.getElementValue(entry + QStringLiteral("Name"));
        if (ServerMayWriteSetting(section, name))
            SaveRegSetting(section, name, value);
        else
            log(QStringLiteral("setting %1\\%2 is not one a server may write; skipped").arg(section, name));
    }
}

} // namespace

QString UpdateServices::ownVersion() const
{
    return basFuncs::AppVersionText();
}

QString UpdateCheckStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMddHHmm"));
}

bool ServerMayWriteSetting(const QString& section, const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const WritableSetting& allowed : kServerWritable) {
        if (section.compare(QLatin1String(allowed.section), Qt::CaseInsensitive) != 0)
            continue;
        if (QLatin1String(allowed.name) == QLatin1String("*") ||
            name.compare(QLatin1String(allowed.name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// The first half of a run: whether it is due, and the address to ask (empty when it may not be asked, which is
// logged).
struct CheckStart
{
    bool due = true;
    QString url;
};

CheckStart beginCheck(bool bForce, UpdateServices& services)
{
    CheckStart start;
    try {
        if (!bForce) {
            const QDateTime now = services.now();
            const int interval = whole16(GetRegSetting(QString(), QStringLiteral("UpdateInterVal"), 14).toString());
            const QString last =
                GetRegSetting(QString(), QStringLiteral("LastUpdateCheck"), UpdateCheckStamp(now.addDays(-20)))
                    .toString();
            if (last > UpdateCheckStamp(now.addDays(-interval))) {
                start.due = false;
                return start;
            }
        }

        QString url = GetRegSetting(QString(), QStringLiteral("UpdateURL"), QString(), true).toString();
        if (url.isEmpty()) {
            SaveRegSetting(QString(), QStringLiteral("UpdateURL"), kDefaultUpdateURL, true);
            url = GetRegSetting(QString(), QStringLiteral("UpdateURL"), QString(), true).toString();
        }
        url += QStringLiteral("&V=") + services.ownVersion();

        // The reply can open pages and change settings, so it is taken only from a server that proved
        // who it is.
        if (isWebAddress(url, true))
            start.url = url;
        else
            log(QStringLiteral("not asked, the address is not https: %1").arg(url));
    } catch (const ConversionFailed&) {
    } catch (const std::exception& error) {
        log(QString::fromLocal8Bit(error.what()));
    }
    return start;
}

// The second half: the page handled, and the run noted.
bool finishCheck(int status, const QByteArray& page, UpdateServices& services)
{
    bool result = false;
    try {
        if (status == 200) {
            std::unique_ptr<UpdateReplyDocument> reply = services.createDocument();
            if (reply) {
                reply->setXml(QString::fromUtf8(page.left(kUpdatePageSize - 1)));
                handleReply(*reply, services.ownVersion());
                result = true;
            }
        }
    } catch (const ConversionFailed&) {
    } catch (const std::exception& error) {
        log(QString::fromLocal8Bit(error.what()));
    }
    try {
        SaveRegSetting(QString(), QStringLiteral("LastUpdateCheck"), UpdateCheckStamp(services.now()));
    } catch (...) {
    }
    return result;
}

} // namespace

bool CheckForUpdate(bool bForce, UpdateServices& services)
{
    const CheckStart start = beginCheck(bForce, services);
    if (!start.due)
        return false;
    int status = 0;
    QByteArray page;
    if (!start.url.isEmpty()) {
        try {
            status = services.GetHTTPPage(start.url, page);
        } catch (const std::exception& error) {
            log(QString::fromLocal8Bit(error.what()));
        }
    }
    return finishCheck(status, page, services);
}

void CheckForUpdateLater(bool bForce, std::shared_ptr<UpdateServices> services, CheckDone done)
{
    const CheckStart start = beginCheck(bForce, *services);
    if (!start.due) {
        done(false);
        return;
    }
    // The reply may ask with boxes and open pages: it is handled in its turn among the program's other boxes,
    // never inside another box's loop, and whatever runs meanwhile (calls, clients) is not held.
    static quint64 runs = 0;
    const QString key = QStringLiteral("update check %1").arg(++runs);
    const auto handle = [services, done, key](int status, const QByteArray& page) {
        BoxQueue::program().queue(key, QStringLiteral("the update check's reply"),
                                  [services, done, status, page](int) { done(finishCheck(status, page, *services)); });
    };
    if (start.url.isEmpty()) {
        handle(0, QByteArray());
        return;
    }
    try {
        services->GetHTTPPageLater(start.url, handle);
    } catch (const std::exception& error) {
        log(QString::fromLocal8Bit(error.what()));
        handle(0, QByteArray());
    }
}

} // namespace basCalindo
