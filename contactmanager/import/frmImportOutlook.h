#pragma once

#include "contactmanager/import/frmImport.h"

#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;

namespace outlook {
class Application;
class Folder;
} // namespace outlook

namespace contactimport {

// Imports the contacts of one address-book folder and its direct subfolders.
class frmImportOutlook : public frmImport
{
    Q_OBJECT

public:
    frmImportOutlook(QWidget* owner, Host host, std::function<QString()> newKey);
    ~frmImportOutlook() override;

    // Lists the folders below `parent` (the store's top when null) with `level` x 4 blanks of indent, and
    // theirs recursively, selecting the one whose entry id is `selectedId`.
    void AddFolder2Combo(const outlook::Folder* parent, int level, const QString& selectedId);
    // The entry ids of the listed folders, in list order.
    const QStringList& folderIds() const { return m_folderIds; }
    bool withPhotos() const { return m_version11; }

protected:
    bool loadSource() override;
    std::unique_ptr<ImportSource> makeSource() override;
    QString readText(qint32 count) const override;
    QString sourceName() const override;
    QString helpTopic() const override { return QStringLiteral("import_outlook"); }
    void beforeRun() override;
    void afterRun() override;

private:
    QComboBox* cmbContactsFolder;
    QLabel* Label4;
    QLabel* Image1;
    QLabel* pbTemp1;
    std::shared_ptr<outlook::Application> m_application;
    QStringList m_folderIds;
    bool m_version11 = false;
    std::function<QString()> m_newKey;
};

} // namespace contactimport
