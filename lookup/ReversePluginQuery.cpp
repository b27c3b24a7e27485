#include "lookup/ReversePluginQuery.h"

#include "common/ErrorReport.h"
#include "lookup/BlockingLookupThreads.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberLookup.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Plugin.h"

#include <QFileInfo>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace lookup {
namespace {

int g_laterAnswerLimitMs = kLaterAnswerLimitMs;
LaterAnswerWait g_laterAnswerWait;

void waitForLaterAnswer(int ms, QObject* context, std::function<void()> expire)
{
    if (g_laterAnswerWait)
        g_laterAnswerWait(ms, context, std::move(expire));
    else
        QTimer::singleShot(ms, context, std::move(expire));
}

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

using Values = LaterReverseLookup::Values;

ErrInfo objectRequired()
{
    ErrInfo info;
    info.number = static_cast<int>(ComError::kObjectRequired);
    info.description = QStringLiteral("Object required");
    return info;
}

// One run of the query. Each plug-in is asked through ask(), which goes on with the next step once the
// plug-in has answered, from the event loop.
class Query : public std::enable_shared_from_this<Query>
{
public:
    Query(LookupHost& host, std::weak_ptr<void> hostAlive, const QList<ReverseHolder>& holders, int chosen,
          const Values& values, ReverseQueryDone done)
        : m_host(host), m_hostAlive(std::move(hostAlive)), m_holders(holders), m_chosen(chosen), m_values(values),
          m_done(std::move(done))
    {
    }

    void start()
    {
        if (m_values.number.size() < 5) {
            m_host.LogStr(
                m_host.getTranslation(QStringLiteral("No reverse lookup: CallerID too short for reverse lookup")));
            finish(false);
            return;
        }
        // Without a selected entry there is no chosen plug-in: asking the holder the position formula names
        // would ask another country's plug-in.
        if (m_chosen >= 0 && m_chosen < m_holders.size()) {
            const ReverseHolder& holder = m_holders.at(m_chosen);
            m_chosenCode = holder.countryCode;
            logAsking(holder);
            ask(holder, [self = shared_from_this()](bool found) {
                if (found)
                    self->finish(true);
                else
                    self->afterChosen();
            });
            return;
        }
        afterChosen();
    }

private:
    void afterChosen()
    {
        QString s = m_values.number;
        if (s.startsWith(QLatin1Char('+')))
            s.remove(0, 1);
        else if (s.startsWith(QStringLiteral("00")))
            s.remove(0, 2);
        else
            return finish(m_result);
        // Only one- and two-digit country codes are recognised.
        m_oneDigit = leadingNumber(s.left(1));
        m_twoDigits = leadingNumber(s.left(2));
        next();
    }

    // The plug-ins serving the number's country, in collection order, from m_next on.
    void next()
    {
        while (m_next < m_holders.size()) {
            const ReverseHolder p = m_holders.at(m_next++);
            if (p.countryCode != m_oneDigit && p.countryCode != m_twoDigits && p.countryCode != 0)
                continue;
            if (!m_chosenCode || p.countryCode != *m_chosenCode) {
                logAsking(p);
                ask(p, [self = shared_from_this(), p](bool found) {
                    if (found)
                        return self->finish(true);
                    self->served(p);
                    self->next();
                });
                return;
            }
            served(p);
        }
        finish(m_result);
    }

    void served(const ReverseHolder& p)
    {
        m_values.extra = p.countryName;
        m_result = true;
    }

    // The plug-in's answer, from the event loop: its own later answer, or the blocking call's from a thread of the
    // lookup's own. Either way the road's limit holds.
    void ask(const ReverseHolder& holder, std::function<void(bool found)> then)
    {
        if (!holder.plugin)
            return fail(objectRequired());
        auto* later = qobject_cast<LaterReverseLookup*>(holder.object.data());
        std::shared_ptr<QObject> owner;
        if (!later) {
            owner = holder.owner.lock();
            if (!owner)
                return fail(objectRequired());
        }
        // Exactly one of the three goes on: the plug-in's answer, its going before it answered, or the limit.
        auto settled = std::make_shared<bool>(false);
        auto gone = std::make_shared<QMetaObject::Connection>();
        *gone = QObject::connect(holder.object.data(), &QObject::destroyed, [self = shared_from_this(), settled] {
            if (std::exchange(*settled, true) || self->hostGone())
                return;
            self->fail(objectRequired());
        });
        const LaterReverseLookup::Done answered = [self = shared_from_this(), settled, gone, holder,
                                                   then](const Values& values, bool found, std::exception_ptr error) {
            if (std::exchange(*settled, true) || self->hostGone()) {
                // Nobody takes this answer any more, nor the picture it may have written.
                RemoveLookupPicture(values.image);
                return;
            }
            QObject::disconnect(*gone);
            self->m_values = values;
            if (error)
                return self->fail(self->failureOf(error, holder));
            self->dropUnreadablePicture();
            then(found);
        };
        std::shared_ptr<BlockingLookupThreads::Question> question;
        if (later)
            later->ReverseLookupLater(m_values, answered);
        else
            question = BlockingLookupThreads::ask(std::move(owner), holder.plugin, m_values, answered);
        // A plug-in whose answer never comes must not hold the call: after the road's limit the query goes on
        // as if it had found nothing. The plug-ins' own limits lie below it, so an answer that comes is taken.
        waitForLaterAnswer(g_laterAnswerLimitMs, holder.object.data(),
                           [self = shared_from_this(), settled, gone, holder, then, question] {
                               if (std::exchange(*settled, true))
                                   return;
                               QObject::disconnect(*gone);
                               BlockingLookupThreads::withdraw(question);
                               if (self->hostGone())
                                   return;
                               self->m_host.LogStr(self->m_host.getTranslation(
                                   QStringLiteral("Reverse-Lookup: %s gave no answer in time"), {holder.comKey}));
                               then(false);
                           });
    }

    ErrInfo failureOf(std::exception_ptr error, const ReverseHolder& holder) const
    {
        ErrInfo info = ErrInfoOf(error);
        if (info.source.isEmpty())
            info.source = holder.comKey;
        return info;
    }

    // The popup shows the picture file as it stands: only a file that can really be read is kept.
    void dropUnreadablePicture()
    {
        if (m_values.image.isEmpty())
            return;
        const QFileInfo picture(m_values.image);
        if (!picture.isFile() || !picture.isReadable())
            m_values.image.clear();
    }

    void logAsking(const ReverseHolder& holder)
    {
        m_host.LogStr(m_host.getTranslation(QStringLiteral("Reverse-Lookup: %s in %s (Country: %s)"),
                                            {m_values.number, holder.comKey, QString::number(holder.countryCode)}));
    }

    void fail(const ErrInfo& info)
    {
        basFuncs::RaiseError(QString(), info, true);
        finish(m_result);
    }

    void finish(bool result)
    {
        if (ReverseQueryDone done = std::exchange(m_done, nullptr)) {
            cleanAnswer();
            done(result, m_values);
        }
    }

    // Whatever plug-in answered, its texts are taken as outside text here, where they enter: cleaned and cut to
    // the columns of table Calls they are stored in, so a huge name costs the log, the popup and every linked
    // client no more than its column. A picture is a file name, which a cut would turn into another: one that
    // is not plain text is dropped.
    void cleanAnswer()
    {
        m_values.number = plaintext::outsideNumber(m_values.number, fieldsize::kNumber);
        m_values.name = plaintext::outsideText(m_values.name, fieldsize::kName);
        m_values.extra = plaintext::outsideText(m_values.extra, fieldsize::kLongText);
        if (m_values.image != plaintext::withoutControls(m_values.image))
            m_values.image.clear();
    }

    bool hostGone() const { return m_hostAlive.expired(); }

    LookupHost& m_host;
    std::weak_ptr<void> m_hostAlive;
    QList<ReverseHolder> m_holders;
    int m_chosen;
    Values m_values;
    ReverseQueryDone m_done;
    bool m_result = false;
    std::optional<int> m_chosenCode;
    int m_oneDigit = 0;
    int m_twoDigits = 0;
    qsizetype m_next = 0;
};

} // namespace

int setLaterAnswerLimit(int ms)
{
    return std::exchange(g_laterAnswerLimitMs, ms);
}

LaterAnswerWait setLaterAnswerWait(LaterAnswerWait wait)
{
    return std::exchange(g_laterAnswerWait, std::move(wait));
}

void QueryReversePluginLater(LookupHost& host, std::weak_ptr<void> hostAlive, const QList<ReverseHolder>& holders,
                             int chosen, const LaterReverseLookup::Values& values, ReverseQueryDone done)
{
    std::make_shared<Query>(host, std::move(hostAlive), holders, chosen, values, std::move(done))->start();
}

} // namespace lookup
