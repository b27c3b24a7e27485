/*
 * Builds the lookup that both directory plug-ins share on top of their two steps, request and
 * read. ReverseLookup runs the fetch's wait on the caller's thread and reads the page it returns.
 * ReverseLookupLater starts the fetch instead, and reads the page when it comes back through the
 * event loop. On that path, errors from request, start or read are caught and handed to done as an
 * exception_ptr instead of being thrown. Each later lookup keeps its values in a shared pointer
 * held by its callbacks, so the object itself keeps nothing per lookup.
 */
#include "plugins/reverselookup/shared/DirectoryLookUp.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

namespace reverselookup {

DirectoryLookUp::DirectoryLookUp(const QString& title, const QString& aboutText, qint16 countryCode, QObject* parent)
    : QObject(parent), m_title(title), m_aboutText(aboutText), m_countryCode(countryCode)
{
}

bool DirectoryLookUp::hasOptions() const
{
    return false;
}

void DirectoryLookUp::ShowAbout(QObject* frmParent)
{
    ShowPluginBox(frmParent, m_aboutText, m_title);
}

void DirectoryLookUp::ShowHelp(QObject* frmParent)
{
    ShowPluginBox(frmParent, kNoHelpText, m_title);
}

bool DirectoryLookUp::ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra)
{
    const Fetch fetch = request(sNumber);
    // An empty fetch ends with false and nothing is read; an exception from request, wait or read
    // passes straight to the caller.
    return fetch && read(fetch.wait(), sNumber, sName, sImage, sExtra);
}

void DirectoryLookUp::ShowOptions(QObject*) {}

qint16 DirectoryLookUp::CountryCode() const
{
    return m_countryCode;
}

void DirectoryLookUp::ReverseLookupLater(const Values& asked, Done done)
{
    // The copy outlives this call and is where read writes its results before done receives them.
    auto values = std::make_shared<Values>(asked);
    Fetch fetch;
    std::exception_ptr error;
    try {
        fetch = request(values->number);
    } catch (...) {
        error = std::current_exception();
    }
    // Runs on this object's thread; a plug-in that has gone meanwhile answers nothing.
    auto finish = [self = QPointer<DirectoryLookUp>(this), values, done](std::optional<Page> page,
                                                                         std::exception_ptr error) {
        // The QPointer turns null once the plug-in is destroyed, and done is then not called.
        if (!self)
            return;
        bool found = false;
        // Without a page, or with an error, found stays false and done receives that error.
        if (page && !error) {
            try {
                found = self->read(*page, values->number, values->name, values->image, values->extra);
            } catch (...) {
                error = std::current_exception();
            }
        }
        done(*values, found, error);
    };
    if (!fetch) {
        // The end goes through a zero-delay single shot, so done is not called from inside
        // ReverseLookupLater on this path.
        QTimer::singleShot(0, this, [finish, error] { finish(std::nullopt, error); });
        return;
    }
    // The page, or the error its fetch raised, comes back through the event loop.
    try {
        fetch.start([finish](const Page& page) { finish(page, nullptr); });
    } catch (...) {
        // A start that throws is reported the same way, with its own exception; error is null here
        // because the fetch came back non-empty.
        QTimer::singleShot(0, this, [finish, error = std::current_exception()] { finish(std::nullopt, error); });
    }
}

} // namespace reverselookup
