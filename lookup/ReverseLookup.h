#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"

#include <QString>
#include <functional>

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
    // The same for a call's road, which goes on when done is called: within this call, or later from the
    // event loop while a plug-in answers later. This one asks at once.
    using Done = std::function<void(bool found, const LaterReverseLookup::Values& values)>;
    virtual void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done)
    {
        LaterReverseLookup::Values v = values;
        const bool found = QueryReversePlugin(v.number, v.name, v.image, v.extra);
        done(found, v);
    }
};
