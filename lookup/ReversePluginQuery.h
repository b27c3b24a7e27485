#pragma once

#include <QList>
#include <QString>

class LookupHost;
class Plugin;

namespace lookup {

// One loaded reverse-lookup plug-in as the main window's holder collection lists it, in collection order.
struct ReverseHolder
{
    Plugin* plugin = nullptr; // null when the holder has no plug-in object
    QString countryName;
    int countryCode = 0; // 0 serves every country
    QString comKey;
};

// Asks the chosen plug-in (an index into holders; -1 when no entry is selected) for a number the contact
// source did not know; for an international number then every other plug-in serving its country. True when
// a plug-in found it or, for an international number, when some plug-in serves its country (the extra text
// then holds that country's name). A plug-in that raises is reported and ends the query with the result
// as it stood; a picture that names no readable regular file is dropped.
bool QueryReversePlugin(LookupHost& host, const QList<ReverseHolder>& holders, int chosen, QString& sNumber,
                        QString& sName, QString& sImage, QString& sExtra);

} // namespace lookup
