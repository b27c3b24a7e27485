// Writes values into the current user's hive from a separate process:
//   registry_test_writer <key path> <name prefix> <count>
#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: registry_test_writer KEY PREFIX COUNT\n");
        return 2;
    }
    const QString key = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        const QByteArray data = QByteArray::number(i) + '\0';
        if (!registry::setValue(registry::HKEY_CURRENT_USER, key, prefix + QString::number(i), registry::REG_SZ,
                                data)) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}
