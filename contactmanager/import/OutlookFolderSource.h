#pragma once

#include "contactmanager/import/ImportSource.h"
#include "platform/outlook/VObject.h"

#include <QFile>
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
// end (the file's next card is read on), and so is a card too large to keep; an empty file holds no entry. A file
// is read a card at a time and only the card being imported is kept, so an export of many thousand cards (a
// phone's, with photos) costs the memory of its largest card.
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
    // Opens the next file of the list; false when there is none. A file that cannot be opened is read as a failure.
    bool openNext();

    // The file being read, its reader, and the place among its components of the next one.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<outlook::ComponentReader> m_reader;
    QString m_openError;
    int m_place = 0;
    // Entries beyond the first of the files read so far: the total grows by them.
    qint64 m_extraCards = 0;
    std::unique_ptr<outlook::ContactItem> m_current;
    QString m_readError;
};

} // namespace contactimport
