/*
 * A vCard-file import dialog built on frmImport. The constructor adds a row that names the file.
 * loadSource opens m_handle, checks that it has entries, offers three primary-key choices and
 * shows the file's path. makeSource passes that same handle, with the key generator given to the
 * constructor, to an AddressBookSource. The destructor closes the handle.
 */
#include "contactmanager/import/frmImportWAB.h"

#include "common/ErrorReport.h"
#include "contactmanager/import/AddressBookSource.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

namespace contactimport {

frmImportWAB::frmImportWAB(QWidget* owner, Host host, std::function<QString()> newKey)
    : frmImport(owner, std::move(host), true), m_newKey(std::move(newKey))
{
    setObjectName(QStringLiteral("frmImportWAB"));
    setWindowTitle(QStringLiteral("Import contacts from a vCard file"));
    lblBookCaption = new QLabel(QStringLiteral("vCard file"), this);
    lblBookCaption->setObjectName(QStringLiteral("lblBookCaption"));
    lblBook = new QLabel(this);
    lblBook->setObjectName(QStringLiteral("lblBook"));
    lblBook->setTextFormat(Qt::PlainText);
    lblBook->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The path can be long: it is shortened in its middle to the width of the other fields, never widening the
    // window.
    lblBook->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    insertRow(lblBookCaption, lblBook);
}

frmImportWAB::~frmImportWAB()
{
    wab::kWabClose(m_handle);
}

bool frmImportWAB::loadSource()
{
    // Only a return of -1 lets the load go on; any other value ends it with false and a message,
    // before entries are counted.
    if (wab::kWabOpen(m_handle) != -1) {
        basFuncs::RaiseError(tr_(QStringLiteral("Unable to open the vCard file")), std::nullopt, true);
        return false;
    }
    // A count of zero or below ends the load, and the reason from whyNoEntries fills the message's
    // %s.
    if (wab::kWabGetNumEntries(m_handle) <= 0) {
        basFuncs::RaiseError(
            tr_(QStringLiteral("No entries found in the vCard file: %s"), {wab::whyNoEntries(m_handle)}), std::nullopt,
            true);
        return false;
    }
    // These three texts are the choices of how imported entries are matched to existing contacts.
    loadCommon({QStringLiteral("primary key = lastname + firstname in the vCard file"),
                QStringLiteral("primary key = lastname in the vCard file"),
                QStringLiteral("primary key = primary phone number in the vCard file")});
    const QString book = QDir::toNativeSeparators(wab::bookPath());
    lblBook->setToolTip(book);
    // The path is cut in its middle to the width that cmbCompare asks for, and the tooltip keeps
    // it whole.
    lblBook->setText(lblBook->fontMetrics().elidedText(book, Qt::ElideMiddle, cmbCompare->sizeHint().width()));
    return true;
}

std::unique_ptr<ImportSource> frmImportWAB::makeSource()
{
    // The source reads from the handle that loadSource opened.
    return std::make_unique<AddressBookSource>(m_handle, m_newKey);
}

QString frmImportWAB::readText(qint32 count) const
{
    return count == 1 ? QStringLiteral("%s card read") : QStringLiteral("%s cards read");
}

QString frmImportWAB::sourceName() const
{
    return QStringLiteral("the vCard file");
}

} // namespace contactimport
