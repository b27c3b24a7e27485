#pragma once

#include "contactmanager/import/frmImport.h"
#include "platform/wab/Wab.h"

namespace contactimport {

// Imports the entries of the address book file.
class frmImportWAB : public frmImport
{
    Q_OBJECT

public:
    frmImportWAB(QWidget* owner, Host host, std::function<QString()> newKey);
    // Closes the address book, whichever way the dialog ends.
    ~frmImportWAB() override;

protected:
    bool loadSource() override;
    std::unique_ptr<ImportSource> makeSource() override;
    QString readText(qint32 count) const override;
    QString sourceName() const override;
    QString helpTopic() const override { return QStringLiteral("import_WAB"); }

public:
    // The file the dialog reads, named beside its caption.
    QLabel* lblBookCaption = nullptr;
    QLabel* lblBook = nullptr;

private:
    wab::Handle m_handle = 0;
    std::function<QString()> m_newKey;
};

} // namespace contactimport
