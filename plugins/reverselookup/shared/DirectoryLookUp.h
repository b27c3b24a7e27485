#pragma once

#include "plugin-interfaces/Plugin.h"
#include "plugins/reverselookup/shared/LookupSupport.h"

#include <QObject>
#include <QString>

namespace reverselookup {

// What the two directory plug-ins' CLookUp classes have in common: no options, an about box and a help box
// under the plug-in's name, the country they serve and the time limit of one lookup. Each plug-in adds its
// ReverseLookup. Keeps nothing between calls and has no window.
class DirectoryLookUp : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)
public:
    DirectoryLookUp(const QString& title, const QString& aboutText, qint16 countryCode, QObject* parent);

    bool hasOptions() const override;
    void ShowAbout(QObject* frmParent) override;
    void ShowHelp(QObject* frmParent) override;
    void ShowOptions(QObject* frmParent) override;
    qint16 CountryCode() const override;

    // How long one lookup may take in all.
    void setTimeLimit(int ms) { m_limitMs = ms; }

protected:
    int m_limitMs = kLookupLimitMs;

private:
    QString m_title;
    QString m_aboutText;
    qint16 m_countryCode;
};

} // namespace reverselookup
