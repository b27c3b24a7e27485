#pragma once

#include "platform/outlook/NameSpace.h"

#include <QString>
#include <memory>

namespace outlook {

class Store;

// The address book application: reachable when its store's root folder exists.
class Application
{
public:
    // The application on the configured store; ComError 429 when the root folder does not exist.
    static std::shared_ptr<Application> create();
    // The application on a store at that root; ComError 429 when it does not exist.
    static std::shared_ptr<Application> open(const QString& root);

    // The version text callers judge features by ("16.0").
    QString Version() const;
    // Changes the version every application reports (tests of older versions).
    static void setReportedVersion(const QString& version);

    // Only "MAPI" is known; ComError for other types.
    NameSpace GetNamespace(const QString& type) const;
    std::shared_ptr<Store> store() const { return m_store; }

private:
    explicit Application(std::shared_ptr<Store> store) : m_store(std::move(store)) {}
    std::shared_ptr<Store> m_store;
};

} // namespace outlook
