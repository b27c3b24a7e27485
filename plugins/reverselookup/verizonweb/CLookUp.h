#pragma once

#include "plugins/reverselookup/shared/DirectoryLookUp.h"

namespace ClxVerizonWeb {

// Names North American callers from the US telephone directory's listing page and gives their number its
// US display form: on a hit sNumber comes back as "+1 (AAA) XXX-PPPP" when it was given as 001..., else as
// "(AAA) XXX-PPPP".
class CLookUp : public reverselookup::DirectoryLookUp
{
    Q_OBJECT
public:
    explicit CLookUp(QObject* parent = nullptr);

protected:
    Fetch request(QString& sNumber) override;
    bool read(const Page& page, QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override;

private:
    QString international() const;
};

} // namespace ClxVerizonWeb
