#include "common/Settings.h"

#include "common/RegistryText.h"
#include "common/RegistryWrappers.h"
#include "common/SettingPaths.h"
#include "common/SettingsTransaction.h"
#include "platform/ansi/Ansi.h"
#include "platform/paths/HomePaths.h"
#include "platform/registry/RegistryBatch.h"

#include <utility>

namespace basCalindo {
namespace {

// The same in every program and plug-in, so one can read what another scrambled.
constexpr int kScrambleAddend = 7;
// Scrambled bytes stay in 1..255: never the NUL that would end a stored text.
constexpr int kRange = 255;

thread_local SettingsTransaction* t_transaction = nullptr;

QString keyPath(const QString& section)
{
    // Settings come in runs of one section (a window's save writes dozens): the last path is kept rather
    // than joined again for every value.
    thread_local QString lastSection;
    thread_local QString lastPath;
    if (lastPath.isNull() || section != lastSection) {
        lastSection = section;
        lastPath = kProductKey + '\\' + section;
    }
    return lastPath;
}

QString shift(const QString& text, int direction)
{
    QByteArray bytes = ansi::fromUnicode(text);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int code = static_cast<unsigned char>(bytes.at(i));
        const int offset = direction * (kScrambleAddend + int(i + 1));
        const int shifted = ((code - 1 + offset) % kRange + kRange) % kRange + 1;
        bytes[i] = static_cast<char>(shifted);
    }
    return ansi::toUnicode(bytes);
}

} // namespace

QString ScrambleText(const QString& text)
{
    return shift(text, +1);
}

QString UnscrambleText(const QString& text)
{
    return shift(text, -1);
}

SettingsTransaction* SettingsTransaction::current()
{
    return t_transaction;
}

void SettingsTransaction::keep(const QString& path, const QString& name, const QByteArray& data)
{
    m_writes.append({path, name, data});
}

QList<SettingsTransaction::Write> SettingsTransaction::take()
{
    return std::exchange(m_writes, {});
}

SettingsTransaction::SettingsTransaction() : m_outer(t_transaction)
{
    t_transaction = this;
}

SettingsTransaction::~SettingsTransaction()
{
    t_transaction = m_outer;
}

bool SettingsTransaction::commit()
{
    QList<registry::BatchOp> ops;
    for (const Write& w : std::as_const(m_writes)) {
        registry::BatchOp op;
        op.kind = registry::BatchOp::SetValue;
        op.path = w.path;
        op.value = registry::Value{w.name, registry::REG_SZ, w.data};
        ops << op;
    }
    m_writes.clear();
    return ops.isEmpty() || registry::applyBatch(registry::HKEY_CURRENT_USER, ops);
}

void SaveRegSetting(const QString& section, const QString& name, const QString& given, bool scramble)
{
    // A place in this home is written as the home's other places are (see settingpaths); InstallDir and where the
    // home was set up are written as given: they are what the other places are read against.
    const bool frame =
        section.isEmpty() && (name.compare(QLatin1String("InstallDir"), Qt::CaseInsensitive) == 0 ||
                              name.compare(QLatin1String(paths::kSetUpHomeValue), Qt::CaseInsensitive) == 0);
    const QString value = scramble || frame ? given : settingpaths::write(given);
    if (t_transaction) {
        // The same bytes as the direct writes below store.
        const QByteArray text =
            scramble ? ansi::fromUnicode(ScrambleText(value)) : ansi::fromUnicode(basRegistry::TrimBlanks(value));
        t_transaction->keep(keyPath(section), name, text + QByteArray(1, '\0'));
        return;
    }
    if (scramble) {
        // A scrambled text is stored whole: trimming it could cut a character that the scrambler
        // turned into a blank, or a blank that belongs to the secret.
        registry::setValue(registry::HKEY_CURRENT_USER, keyPath(section), name, registry::REG_SZ,
                           ansi::fromUnicode(ScrambleText(value)) + QByteArray(1, '\0'));
        return;
    }
    basRegistry::SetRegValue(registry::HKEY_CURRENT_USER, keyPath(section), name, value);
}

QVariant GetRegSetting(const QString& section, const QString& name, const QVariant& defaultValue, bool unscramble,
                       MissingScrambled missing)
{
    QVariant v = basRegistry::GetRegValue(registry::HKEY_CURRENT_USER, keyPath(section), name);
    if (unscramble) {
        if (missing == MissingScrambled::ReadsEmpty)
            v = UnscrambleText(v.isNull() ? QString() : v.toString());
        else if (!v.isNull())
            v = UnscrambleText(v.toString());
    } else if (v.typeId() == QMetaType::QString)
        v = settingpaths::read(v.toString());
    if (v.isNull())
        v = defaultValue;
    if (defaultValue.typeId() == QMetaType::Bool)
        return basFuncs::TextToBoolean(v);
    return v;
}

} // namespace basCalindo

namespace basFuncs {

bool TextToBoolean(const QVariant& value)
{
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        break;
    }
    const QString text = value.toString();
    return !(text == "Falsch" || text == "False" || text == "0" || text.isEmpty());
}

} // namespace basFuncs
