#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>

// The interface of a reverse-lookup plug-in: turns a number into a name, an address and a picture.
class Plugin
{
public:
    virtual ~Plugin() = default;

    virtual bool hasOptions() const = 0;
    virtual void ShowAbout(QObject* frmParent) = 0;
    virtual void ShowHelp(QObject* frmParent) = 0;
    // True when a caller was found; the outputs mean something only then. The plug-in may rewrite
    // sNumber into a display form.
    virtual bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) = 0;
    virtual void ShowOptions(QObject* frmParent) = 0;
    // The country calling code the plug-in serves (49, 1, ...).
    virtual qint16 CountryCode() const = 0;
};

#define CALINDO_IID_PLUGIN "{06DC8BEE-3F82-42AD-88AC-049EA55F84D4}"
Q_DECLARE_INTERFACE(Plugin, CALINDO_IID_PLUGIN)
