#include "contactmanager/import/frmImportSkype.h"

#include "common/ErrorReport.h"
#include "contactmanager/import/SkypeFriendsSource.h"
#include "platform/com/ClassRegistry.h"
#include "platform/skype/Skype.h"

#include <QLabel>
#include <QProgressBar>

namespace contactimport {

frmImportSkype::frmImportSkype(QWidget* owner, Host host) : frmImport(owner, std::move(host), false)
{
    setObjectName(QStringLiteral("frmImportSkype"));
    setWindowTitle(QStringLiteral("Import contacts from Skype"));
    // Nothing to show before a run: an empty bar without a label reads as a field to fill in.
    pbProgress->hide();
    lblAct->hide();
}

void frmImportSkype::beforeRun()
{
    pbProgress->show();
    lblAct->show();
}

frmImportSkype::~frmImportSkype() = default;

bool frmImportSkype::loadSource()
{
    skype::registerClass();
    // Without the class, or when it cannot be made, the load ends without a message.
    m_skypeObject = ClassRegistry::instance().create(skype::kClassId);
    m_skype = qobject_cast<skype::Skype*>(m_skypeObject.get());
    if (!m_skype)
        return false;
    m_skype->Attach(5, true);
    if (m_skype->AttachmentStatus() != skype::kStatusOnline) {
        ErrInfo why;
        why.description = m_skype->lastError();
        why.source = QStringLiteral("Skype");
        basFuncs::RaiseError(tr_(QStringLiteral("Skype® not found on this computer")), why, true);
        return false;
    }
    loadCommon({});
    return true;
}

std::unique_ptr<ImportSource> frmImportSkype::makeSource()
{
    return std::make_unique<SkypeFriendsSource>(*m_skype);
}

QString frmImportSkype::readText(qint32 count) const
{
    return count == 1 ? QStringLiteral("%s friend read") : QStringLiteral("%s friends read");
}

QString frmImportSkype::sourceName() const
{
    return QStringLiteral("Skype");
}

} // namespace contactimport
