#pragma once

#include <QString>

// The reverse lookup through the reverse-lookup plug-ins: asked when the chosen contact source knows no
// contact for a number. The plug-in side comes with its own part; until then it finds nothing.
class ReverseLookup
{
public:
    virtual ~ReverseLookup() = default;
    // True when a plug-in answered; it may rewrite the number and fill name, picture file and extra text.
    virtual bool QueryReversePlugin(QString& number, QString& name, QString& picture, QString& extra)
    {
        (void)number, (void)name, (void)picture, (void)extra;
        return false;
    }
};
