#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A database failure as the callers report it: a number (the driver's native code, or -1 when there is
// none), a description that never holds a password, and the source that raised it.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& description, long number = -1,
                     const QString& source = QStringLiteral("Calindo.Db"));

    QString description() const { return m_description; }
    long number() const { return m_number; }
    QString source() const { return m_source; }

private:
    QString m_description;
    long m_number;
    QString m_source;
};

} // namespace db
