#pragma once

#include "plugin-interfaces/Plugin.h"
#include "plugins/reverselookup/shared/LookupSupport.h"

#include <QObject>

namespace ClxVerizonWeb {

// Names North American callers from the US telephone directory's listing page and gives their number
// its US display form. Keeps nothing between calls and has no window.
class CLookUp : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)
public:
    explicit CLookUp(QObject* parent = nullptr);

    bool hasOptions() const override;
    void ShowAbout(QObject* frmParent) override;
    void ShowHelp(QObject* frmParent) override;
    // On a hit sNumber comes back as "+1 (AAA) XXX-PPPP" when it was given as 001..., else as
    // "(AAA) XXX-PPPP".
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override;
    void ShowOptions(QObject* frmParent) override;
    qint16 CountryCode() const override;

    // How long one lookup may take in all.
    void setTimeLimit(int ms) { m_limitMs = ms; }

private:
    int m_limitMs = reverselookup::kLookupLimitMs;
};

} // namespace ClxVerizonWeb
