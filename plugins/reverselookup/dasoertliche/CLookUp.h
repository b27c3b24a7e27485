#pragma once

#include "plugins/reverselookup/shared/DirectoryLookUp.h"

namespace ClxDasOertliche {

// Names German callers from the German telephone directory's reverse search.
class CLookUp : public reverselookup::DirectoryLookUp
{
    Q_OBJECT
public:
    explicit CLookUp(QObject* parent = nullptr);

    // sNumber comes back cleaned to its digits and leading "+". Name, picture and address are set as
    // the answer page allows; True when a name was found.
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override;
};

} // namespace ClxDasOertliche
