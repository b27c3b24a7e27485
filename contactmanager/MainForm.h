#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolButton;
class UpdateLink;
template <class Key, class T> class QCache;

namespace picturereader {
class PendingRead;
}

namespace grid {
class GroupingGrid;
}

namespace contactmanager {

class ContactImports;
class frmEditContact;

// The contact list: every row of the contact table in a grid ordered by last and first name, with New,
// Edit, Delete and the Import menu. Its load opens the program's contact connection and ends with the
// command-line dispatch. Named like the main program's window, whose position section it shares.
class MainForm : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QObject* objLocGuru READ objLocGuru)
public:
    // The window's caption, which also titles the program's boxes.
    static inline const QString kCaption = QStringLiteral("Calindo - ContactManager");

    // update: the update check and about box of the Help menu (null: they do nothing).
    explicit MainForm(std::shared_ptr<UpdateLink> update = nullptr);
    ~MainForm() override;

    // The load; when it decides to close, tmrUnload closes the window 100 ms later.
    void Form_Load();

    Q_INVOKABLE void mnuImportOutlook_Click();
    Q_INVOKABLE void mnuImportSkype_Click();
    Q_INVOKABLE void mnuImportWAB_Click();
    Q_INVOKABLE void RefreshGrid();
    QObject* objLocGuru() const;
    Q_INVOKABLE void DoOpenHelp(const QString& strTopic);
    Q_INVOKABLE void DoLogStr(const QString& sLogText);

    void btnNew_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void grdContacts_Click();
    void mnuAbout_Click();
    void mnuOpenHomepage_Click();
    void mnuLook4Update_Click();
    void mnuExportTexts_Click();
    // Closes the window and lets it go (its position is saved on the way).
    void Unload();
    // True once the load has decided that the window closes itself.
    bool isClosing() const;
    // True when the load handed the program to an editor opened by "/command=".
    bool commandDispatched() const { return m_dispatched; }

    QToolButton* btnNew = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnHelp = nullptr;
    grid::GroupingGrid* grdContacts = nullptr;
    // Why the list is empty and what to do, while the contact table cannot be listed.
    QLabel* lblTableProblem = nullptr;
    QStatusBar* stbMain = nullptr;
    QTimer* tmrUnload = nullptr;
    QFileDialog* dlgExportStrings = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuExportTexts = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuImport = nullptr;
    QAction* mnuImportOutlook = nullptr;
    QAction* mnuImportSkype = nullptr;
    QAction* mnuImportWAB = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpIndex = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuOpenHomepage = nullptr;
    QAction* mnuLook4Update = nullptr;

signals:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CheckNotificationPlugins();
    void dispatchCommand();
    // gone: the chosen columns the table has no more, hidden with the columns not chosen.
    void setupColumns(const QStringList& gone);
    QImage pictureOfRow(const QVariantList& row);
    // A contact of the list as the delete question names it: its name and first number.
    QString contactNameOfRow(qint64 dataIndex) const;
    // The delete question for the selected contacts (data indexes): one is named, of several the count and the
    // first ones.
    QString deleteQuestion(const QList<qint64>& dataIndexes) const;
    QString tr_(const QString& text) const;
    // An import asked for by an unattended run whose source is not offered.
    void notAvailableUnattended(const QString& source);

    std::shared_ptr<UpdateLink> m_update;
    std::unique_ptr<ContactImports> m_imports;
    std::unique_ptr<QCache<QString, QImage>> m_pictures;
    // The list's pictures being read off the window's thread, by contact key, the oldest asked first; a reload
    // counts up the generation, and what an earlier one asked for is not kept.
    QHash<QString, std::shared_ptr<picturereader::PendingRead>> m_picturesRead;
    QList<QString> m_picturesReadOrder;
    int m_picturesGeneration = 0;
    bool m_unloaded = false;
    bool m_dispatched = false;
    // The contact connection has the collation that orders names in the user's language.
    bool m_localeOrder = false;
    // The chosen columns the contact table was last said to have no more.
    QSet<QString> m_goneColumnsSaid;
};

} // namespace contactmanager
