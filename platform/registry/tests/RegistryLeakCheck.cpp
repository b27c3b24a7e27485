// Linked with LeakSanitizer: uses every hive a program does and ends as programs end. Whatever the registry
// allocated and did not give back by then is reported, and the run fails.
#include "platform/registry/Registry.h"

int main()
{
    for (const registry::HKEY root : {registry::HKEY_CURRENT_USER, registry::HKEY_LOCAL_MACHINE}) {
        registry::setValue(root, "Software\\Veloran\\Calindo", "Log", registry::REG_SZ, QByteArray("1", 2));
        registry::queryValue(root, "Software\\Veloran\\Calindo", "Log");
        const registry::Batch batch(root);
        registry::deleteTree(root, "Software\\Veloran");
    }
    registry::closeHives();
    return 0;
}
