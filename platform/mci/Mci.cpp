/*
 * Keeps one process-wide table of open sound devices, keyed by alias after trimming and
 * lowercasing, and routes each command string to it. An open command parses the file and the
 * alias, refuses an alias already present, and asks the current backend for a device. The device
 * is stored only when it accepts the file. Play and stop forward to the stored device, and close
 * erases it. closeAll empties the table; this is how a change of backend drops the devices of the
 * old one.
 */
#include "platform/mci/Mci.h"

#include "platform/mci/SoundBackend.h"

#include <QFileInfo>
#include <QHash>
#include <memory>

namespace mci {

namespace {

QHash<QString, std::shared_ptr<SoundDevice>>& aliases()
{
    static QHash<QString, std::shared_ptr<SoundDevice>> table;
    return table;
}

QString aliasKey(const QString& alias)
{
    return alias.trimmed().toLower();
}

// Splits "open <file> alias <alias>": the file may be quoted; the last " alias " separates the two.
bool parseOpen(const QString& rest, QString& file, QString& alias)
{
    const QString trimmed = rest.trimmed();
    if (trimmed.startsWith('"')) {
        const qsizetype close = trimmed.indexOf('"', 1);
        if (close < 0)
            return false;
        file = trimmed.mid(1, close - 1);
        const QString tail = trimmed.mid(close + 1).trimmed();
        if (!tail.startsWith(QLatin1String("alias "), Qt::CaseInsensitive))
            return false;
        alias = tail.mid(6).trimmed();
        return true;
    }
    // A blank put in front lets an alias clause at the very start match. The index found is then
    // one past the same place in the trimmed text: for "a.wav alias s" the padded text finds "
    // alias " at 6, the file is the first 5 characters and the alias starts at 12.
    const qsizetype at = (' ' + trimmed).lastIndexOf(QLatin1String(" alias "), -1, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    // With nothing before the clause, at is 0, the file comes out empty and the caller reports
    // file not found.
    file = trimmed.left(qMax<qsizetype>(at - 1, 0)).trimmed();
    alias = trimmed.mid(at + 6).trimmed();
    return true;
}

int openAlias(const QString& rest)
{
    QString file;
    QString alias;
    if (!parseOpen(rest, file, alias) || alias.isEmpty())
        return MCIERR_MISSING_PARAMETER;
    if (file.isEmpty())
        return MCIERR_FILE_NOT_FOUND;
    const QString key = aliasKey(alias);
    // Checked before any device is made, so a duplicate leaves the open device alone and never
    // reaches the backend.
    if (aliases().contains(key))
        return MCIERR_DUPLICATE_ALIAS;
    std::shared_ptr<SoundDevice> device = backend().createDevice();
    // A device that refuses the file is dropped without entering the table, and the alias stays
    // closed.
    if (!device->open(file))
        return MCIERR_FILE_NOT_FOUND;
    aliases().insert(key, device);
    return MCIERR_NONE;
}

} // namespace

int mciSendString(const QString& command, QString* returnString)
{
    if (returnString)
        returnString->clear();
    const QString text = command.trimmed();
    // The first blank splits the command word from the rest, so "PLAY Sound" is read as play on
    // the alias "sound".
    const qsizetype blank = text.indexOf(' ');
    const QString word = (blank < 0 ? text : text.left(blank)).toLower();
    const QString rest = blank < 0 ? QString() : text.mid(blank + 1);

    if (word == QLatin1String("open"))
        return openAlias(rest);
    if (word != QLatin1String("play") && word != QLatin1String("stop") && word != QLatin1String("close"))
        return MCIERR_UNRECOGNIZED_COMMAND;
    // For play, stop and close the whole rest is the alias: "play sound now" looks for an alias
    // named "sound now".
    const QString key = aliasKey(rest);
    if (key.isEmpty())
        return MCIERR_MISSING_PARAMETER;
    const auto found = aliases().find(key);
    if (found == aliases().end())
        return MCIERR_INVALID_DEVICE_NAME;
    // The device may be closed by what it calls; keep it alive for this command.
    const std::shared_ptr<SoundDevice> device = found.value();
    if (word == QLatin1String("play"))
        device->play();
    else if (word == QLatin1String("stop"))
        device->stop();
    else
        aliases().erase(found);
    return MCIERR_NONE;
}

QString mciGetErrorString(int code)
{
    switch (code) {
    case MCIERR_NONE:
        return QStringLiteral("The specified command was carried out.");
    case MCIERR_UNRECOGNIZED_COMMAND:
        return QStringLiteral("The driver cannot recognize the specified command.");
    case MCIERR_INVALID_DEVICE_NAME:
        return QStringLiteral("The specified device is not open or is not recognized.");
    case MCIERR_MISSING_PARAMETER:
        return QStringLiteral("The specified command requires a parameter.");
    case MCIERR_FILE_NOT_FOUND:
        return QStringLiteral("Cannot find the specified file.");
    case MCIERR_DUPLICATE_ALIAS:
        return QStringLiteral("The specified alias is already being used.");
    default:
        return QStringLiteral("Unknown sound error %1.").arg(code);
    }
}

QString GetShortPathName(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // A relative path is made absolute against the current folder before its length is counted.
    const QString absolute = info.absoluteFilePath();
    return absolute.size() > 255 ? QString() : absolute;
}

QString commandPath(const QString& path)
{
    return path.contains(' ') ? '"' + path + '"' : path;
}

void closeAll()
{
    // Clearing drops the table's hold on every device; a device that nothing else holds is
    // destroyed here.
    aliases().clear();
}

bool isOpen(const QString& alias)
{
    return aliases().contains(aliasKey(alias));
}

} // namespace mci
