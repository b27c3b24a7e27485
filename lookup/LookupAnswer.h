#pragma once

#include <QString>
#include <functional>

class QObject;

// What a number lookup found: the values LookupNumber returns through its arguments, and its result.
struct LookupAnswer
{
    bool found = false;
    QString number; // as asked, or as the contact stores it
    QString key;
    QString name;
    QString picture;
    QString extra;
    QObject* contact = nullptr; // the address book's contact item, owned by whoever takes the answer
};

namespace lookup {
// The answer of a lookup that answers at once, with LookupNumber's arguments.
using LookUpAtOnce = std::function<bool(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                                        QObject*& contact)>;
LookupAnswer answerAtOnce(const QString& number, const LookUpAtOnce& lookUp);
} // namespace lookup
