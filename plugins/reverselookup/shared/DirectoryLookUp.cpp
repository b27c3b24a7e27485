#include "plugins/reverselookup/shared/DirectoryLookUp.h"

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

void DirectoryLookUp::ShowOptions(QObject*) {}

qint16 DirectoryLookUp::CountryCode() const
{
    return m_countryCode;
}

} // namespace reverselookup
