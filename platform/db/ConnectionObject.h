#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>

namespace db {

class Connection;

// An open connection as plug-ins reach it by member name: a plug-in module carries its own copy of the
// database layer, so it cannot share the C++ object, only call these members. Values are always bound;
// errors are thrown as DbError.
class ConnectionObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int State READ State)
public:
    // The connection that a program-wide reference names at each call (it may be replaced meanwhile).
    using Provider = std::function<std::shared_ptr<Connection>()>;

    explicit ConnectionObject(std::shared_ptr<Connection> connection, QObject* parent = nullptr);
    explicit ConnectionObject(Provider provider, QObject* parent = nullptr);
    ~ConnectionObject() override;

    // 1 when open, 0 when closed or when there is no connection.
    int State() const;
    // Runs the statement with the values bound in order; the rows it gave, each a map of column name to
    // value (none for a statement that changes rows).
    Q_INVOKABLE QVariantList Execute(const QString& CommandText, const QVariantList& Parameters);
    Q_INVOKABLE void BeginTrans();
    Q_INVOKABLE void CommitTrans();
    Q_INVOKABLE void RollbackTrans();
    // The defined size of a text column; -1 when it has none or does not exist.
    Q_INVOKABLE int DefinedSize(const QString& table, const QString& column);

private:
    // Held by the caller for the call, so a connection released meanwhile stays valid until it ends.
    std::shared_ptr<Connection> open() const;

    Provider m_provider;
};

} // namespace db
