// Feeds arbitrary text to the settings import as a .reg file, into a hive of its own, and takes back out
// whatever it wrote: the export, and the removal of every key it made. Every input is refused or taken whole,
// and nothing it made stays behind the removal.
#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A home of its own for the run, made once; every input starts from an empty hive.
void useOwnHome()
{
    static const bool made = [] {
        const QString home = QDir::tempPath() + QStringLiteral("/calindo-regfile-fuzz-%1").arg(::getpid());
        QDir().mkpath(home);
        qputenv("CALINDO_HOME", home.toUtf8());
        return true;
    }();
    static_cast<void>(made);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    useOwnHome();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const registry::ImportResult result = registry::importText(text);
    check(result.ok || !result.error.isEmpty());
    for (const registry::HKEY root : {registry::HKEY_CURRENT_USER, registry::HKEY_LOCAL_MACHINE,
                                      registry::HKEY_CLASSES_ROOT, registry::HKEY_USERS}) {
        static_cast<void>(registry::exportText(root, QString()));
        for (const QString& key : registry::subKeys(root, QString()))
            check(registry::deleteTree(root, key));
        check(registry::subKeys(root, QString()).isEmpty());
    }
    return 0;
}
