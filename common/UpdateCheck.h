#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// The update check: asks the maker's update server, at most once every UpdateInterVal days, which
// version is current, offers a newer one, and carries out what the reply asks within safe bounds
// (opening http(s) pages, showing a message, writing the few settings a server may change).
namespace basCalindo {

// The reply document: the text loads as XML, or leaves an empty document; a path that matches nothing
// reads as the empty text.
class UpdateReplyDocument
{
public:
    virtual ~UpdateReplyDocument() = default;
    virtual void setXml(const QString& text) = 0;
    virtual QString getElementValue(const QString& path) = 0;
};

// What the check takes from outside the common runtime: the page fetch and the XML document of the
// internet libraries, the clock and the own version.
class UpdateServices
{
public:
    virtual ~UpdateServices() = default;
    // Fetches the address into the page (at most kUpdatePageSize bytes); the page fetch's result: the
    // HTTP status, 0 when there was none, -1 for an address that cannot be used.
    virtual int GetHTTPPage(const QString& url, QByteArray& page) = 0;
    // The same fetch for a caller that must not wait: done gets what GetHTTPPage gives, later from the event
    // loop. Every service gives its own: a fetch that waited here would hold the window's start.
    using PageDone = std::function<void(int status, const QByteArray& page)>;
    virtual void GetHTTPPageLater(const QString& url, PageDone done) = 0;
    // A new reply document, or null when none can be made.
    virtual std::unique_ptr<UpdateReplyDocument> createDocument() = 0;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Major, minor and revision joined by ".".
    virtual QString ownVersion() const;
};

// The page buffer of the check: the most the page fetch fills.
constexpr int kUpdatePageSize = 65500;
// Where the version is asked when no address is stored.
inline const QString kDefaultUpdateURL = QStringLiteral("https://www.veloran.com/getactversion.php?prog=calindo");

// "yyyymmddhhnn", local time.
QString UpdateCheckStamp(const QDateTime& when);

// True when a reply with status 200 was handled to its end. Unforced, it runs only when due; every run
// that is not turned away as not due writes LastUpdateCheck.
bool CheckForUpdate(bool bForce, UpdateServices& services);

// The same run for a window that must not wait for the network: it returns once the page is asked for, and
// the reply is handled later from the event loop, in its turn in the program's box queue (it may show boxes).
// done gets what CheckForUpdate returns: within this call when the check is not due, else once the reply is
// handled; not at all when the queue drops it (the program is ending).
using CheckDone = std::function<void(bool result)>;
void CheckForUpdateLater(bool bForce, std::shared_ptr<UpdateServices> services, CheckDone done);

// Whether a server may write this setting (section below the product key, "" for the key itself).
bool ServerMayWriteSetting(const QString& section, const QString& name);

} // namespace basCalindo
