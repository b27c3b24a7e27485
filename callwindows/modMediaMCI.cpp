#include "callwindows/modMediaMCI.h"

#include "platform/mci/Mci.h"

namespace modMediaMCI {

namespace {

QString resultText(int code)
{
    return code == 0 ? QStringLiteral("Success") : mci::mciGetErrorString(code);
}

} // namespace

QString PlaySoundFile(const QString& sFile, const QString& sAlias)
{
    StopSound(sAlias);
    CloseSound(sAlias);
    // A missing file gives an empty path: the open fails and the play command reports it.
    const QString shortPath = mci::GetShortPathName(sFile);
    QString answer;
    mci::mciSendString(QStringLiteral("open ") + mci::commandPath(shortPath) + QStringLiteral(" alias ") + sAlias,
                       &answer);
    return resultText(mci::mciSendString(QStringLiteral("play ") + sAlias, &answer));
}

QString StopSound(const QString& sAlias)
{
    return resultText(mci::mciSendString(QStringLiteral("stop ") + sAlias));
}

QString CloseSound(const QString& sAlias)
{
    return resultText(mci::mciSendString(QStringLiteral("close ") + sAlias));
}

} // namespace modMediaMCI
