#pragma once

#include "contactmanager/import/frmImport.h"

#include <memory>

namespace skype {
class Skype;
}

namespace contactimport {

// Imports the Skype client's friends, each keyed by its Skype name.
class frmImportSkype : public frmImport
{
    Q_OBJECT

public:
    frmImportSkype(QWidget* owner, Host host);
    ~frmImportSkype() override;

protected:
    bool loadSource() override;
    std::unique_ptr<ImportSource> makeSource() override;
    QString readText(qint32 count) const override;
    QString sourceName() const override;
    QString helpTopic() const override { return QStringLiteral("import_Skype"); }
    void beforeRun() override;

private:
    std::unique_ptr<QObject> m_skypeObject; // held from load to unload
    skype::Skype* m_skype = nullptr;
};

} // namespace contactimport
