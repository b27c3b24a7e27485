#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"
#include "plugin-interfaces/Plugin.h"
#include "plugins/reverselookup/shared/LookupSupport.h"

#include <QObject>
#include <QString>
#include <functional>

namespace reverselookup {

// What the two directory plug-ins' CLookUp classes have in common: no options, an about box and a help box
// under the plug-in's name, the country they serve, the time limit of one lookup, and the lookup itself in
// its three steps, run at once (ReverseLookup) or with the page fetched on the event loop, which goes on
// meanwhile (ReverseLookupLater): no thread waits for a directory. Keeps nothing between calls and has no
// window.
class DirectoryLookUp : public QObject, public Plugin, public LaterReverseLookup
{
    Q_OBJECT
    Q_INTERFACES(Plugin LaterReverseLookup)
public:
    DirectoryLookUp(const QString& title, const QString& aboutText, qint16 countryCode, QObject* parent);

    bool hasOptions() const override;
    void ShowAbout(QObject* frmParent) override;
    void ShowHelp(QObject* frmParent) override;
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) final;
    void ShowOptions(QObject* frmParent) override;
    qint16 CountryCode() const override;

    void ReverseLookupLater(const Values& asked, Done done) final;

    // How long one lookup may take in all.
    void setTimeLimit(int ms) { m_limitMs = ms; }

protected:
    // The directory's page, or why there is none.
    struct Page
    {
        QString text;
        QString problem; // not empty: no usable page
    };
    using PageDone = std::function<void(const Page& page)>;
    // The fetch of the page, both ways.
    struct Fetch
    {
        std::function<Page()> wait;          // fetches the page; the thread waits for it
        std::function<void(PageDone)> start; // starts the fetch; the page comes from the event loop, later
        explicit operator bool() const { return wait && start; }
    };

    // On the caller's thread: reads the settings, may rewrite the number and gives the fetch of the page;
    // empty when the lookup ends here with False.
    virtual Fetch request(QString& sNumber) = 0;
    // On the caller's thread: what the page says.
    virtual bool read(const Page& page, QString& sNumber, QString& sName, QString& sImage, QString& sExtra) = 0;

    int m_limitMs = kLookupLimitMs;

private:
    QString m_title;
    QString m_aboutText;
    qint16 m_countryCode;
};

} // namespace reverselookup
