#pragma once

#include "plugins/reverselookup/shared/DirectoryLookUp.h"

namespace ClxDasOertliche {

// Names German callers from the German telephone directory's reverse search. sNumber comes back cleaned to
// its digits and leading "+". Name, picture and address are set as the answer page allows; True when a
// name was found.
class CLookUp : public reverselookup::DirectoryLookUp
{
    Q_OBJECT
public:
    explicit CLookUp(QObject* parent = nullptr);

protected:
    Fetch request(QString& sNumber) override;
    bool read(const Page& page, QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override;
};

} // namespace ClxDasOertliche
