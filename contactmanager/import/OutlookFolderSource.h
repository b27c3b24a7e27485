#pragma once

#include "contactmanager/import/ImportSource.h"
#include "platform/outlook/VObject.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace outlook {
class Application;
class ContactItem;
} // namespace outlook

namespace contactimport {

// The contact items of one address-book folder and of its direct subfolders (not deeper), in folder and
// file-name order, every card of a file in its order. Other items (groups, journal entries) are passed
// over without a step; a file that cannot be read is an entry that fails, and so is a card that does not
// end (the file's next card is read on); an empty file holds no entry. Files are read one at a time and
// not kept.
class OutlookFolderSource : public ImportSource
{
public:
    OutlookFolderSource(std::shared_ptr<outlook::Application> application, QString folderId, bool withPhotos,
                        std::function<QString()> newKey);
    ~OutlookFolderSource() override;

    // The folder and its direct subfolders are listed here; a folder that went away ends the run.
    void check() override;
    qint64 total() override;
    bool next() override;
    QString displayText() override;
    ImportEntry read() override;

private:
    std::shared_ptr<outlook::Application> m_application;
    QString m_folderId;
    bool m_withPhotos;
    std::function<QString()> m_newKey;
    QStringList m_files;
    qsizetype m_position = -1;
    // The cards of the file being read, and the next one's place.
    QList<outlook::ReadComponent> m_cards;
    int m_nextCard = 0;
    // Cards beyond the first of the files read so far: the total grows by them.
    qint64 m_extraCards = 0;
    std::unique_ptr<outlook::ContactItem> m_current;
    QString m_readError;
};

} // namespace contactimport
