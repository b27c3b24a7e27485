#pragma once

#include "plugin-interfaces/Plugin.h"
#include "plugins/reverselookup/shared/LookupSupport.h"

#include <QObject>

namespace ClxDasOertliche {

// Names German callers from the German telephone directory's reverse search. Keeps nothing between
// calls and has no window.
class CLookUp : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)
public:
    explicit CLookUp(QObject* parent = nullptr);

    bool hasOptions() const override;
    void ShowAbout(QObject* frmParent) override;
    void ShowHelp(QObject* frmParent) override;
    // sNumber comes back cleaned to its digits and leading "+". Name, picture and address are set as
    // the answer page allows; True when a name was found.
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override;
    void ShowOptions(QObject* frmParent) override;
    qint16 CountryCode() const override;

    // How long one lookup may take in all.
    void setTimeLimit(int ms) { m_limitMs = ms; }

private:
    int m_limitMs = reverselookup::kLookupLimitMs;
};

} // namespace ClxDasOertliche
