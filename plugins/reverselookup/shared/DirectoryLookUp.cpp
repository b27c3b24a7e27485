#include "plugins/reverselookup/shared/DirectoryLookUp.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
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
    return fetch && read(fetch(), sNumber, sName, sImage, sExtra);
}

void DirectoryLookUp::ShowOptions(QObject*) {}

qint16 DirectoryLookUp::CountryCode() const
{
    return m_countryCode;
}

void DirectoryLookUp::ReverseLookupLater(const Values& asked, Done done)
{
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
        if (!self)
            return;
        bool found = false;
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
        QTimer::singleShot(0, this, [finish, error] { finish(std::nullopt, error); });
        return;
    }
    // The fetch touches nothing but the network; the page, or the error it raised, comes back through the
    // event loop.
    QThreadPool::globalInstance()->start([fetch = std::move(fetch), finish] {
        std::optional<Page> page;
        std::exception_ptr error;
        try {
            page = fetch();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finish, page, error] { finish(page, error); }, Qt::QueuedConnection);
    });
}

} // namespace reverselookup
