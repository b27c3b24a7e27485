#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

// One call of the server's table Calls as the login's missed-call list carries it: thirteen fields
// joined by "|", the record ended by the character 255.
class MissedCallRecord
{
public:
    enum Field
    {
        CallDate,
        CallEnd,
        CalledDevice,
        CallerID,
        CallerName,
        CallerGUID,
        CalledID,
        CalledName,
        CalledGUID,
        Incoming,
        Answered,
        CallerExtra,
        CalledExtra,
        FieldCount
    };

    // From a row keyed by the column names of table Calls. A column without a value gives the empty
    // text; dates become yyyymmddhhnnss, Incoming and Answered "1" or "0".
    static MissedCallRecord fromRow(const QVariantMap& row);

    QString value(Field f) const { return m_values[f]; }
    void setValue(Field f, const QString& v) { m_values[f] = v; }

    // The record as the list carries it, its terminator included. Values are cleaned so that no line
    // break, "|" or character 255 breaks the list.
    QString encode() const;
    // The records of a received list, each split at "|"; empty pieces are skipped. The receiver
    // decides how many fields it needs.
    static QList<QStringList> parseList(const QString& field);

private:
    std::array<QString, FieldCount> m_values;
};
