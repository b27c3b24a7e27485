/*
 * Decides whether a server name means this machine: names are compared first, then a literal
 * address is checked directly, and any other name is resolved through the Machine's resolver, each
 * result tested by isLocal.
 */
#include "pluginhost/SelfLinkGuard.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace selflink {

namespace {

bool isLocal(const QHostAddress& address, const Machine& machine)
{
    // The unspecified addresses of both families count as this machine as well.
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    // An IPv4 address written in IPv6 form is the same machine.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    for (const QHostAddress& local : machine.localAddresses) {
        if (local.isEqual(address, QHostAddress::TolerantConversion))
            return true;
        bool localV4 = false;
        // localV4 is checked too because a local address with no IPv4 form converts to 0, which
        // would otherwise equal an address whose IPv4 value is 0.
        if (isV4 && local.toIPv4Address(&localV4) == v4 && localV4)
            return true;
    }
    return false;
}

} // namespace

Machine thisMachine()
{
    Machine machine;
    machine.hostName = QHostInfo::localHostName();
    machine.localAddresses = QNetworkInterface::allAddresses();
    machine.resolve = [](const QString& name) { return QHostInfo::fromName(name).addresses(); };
    return machine;
}

bool pointsToThisMachine(const QString& server, const Machine& machine)
{
    const QString name = server.trimmed();
    if (name.isEmpty())
        return false;
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        name.compare(machine.hostName, Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress literal;
    if (literal.setAddress(name))
        return isLocal(literal, machine);
    // Without a resolver, a name that is neither an address nor a known host name is taken as not
    // this machine.
    if (!machine.resolve)
        return false;
    for (const QHostAddress& address : machine.resolve(name))
        if (isLocal(address, machine))
            return true;
    return false;
}

} // namespace selflink
