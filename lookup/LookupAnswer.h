#pragma once

#include <QString>

class QObject;

// What a number lookup found: the values LookupNumber returns through its arguments, and its result.
struct LookupAnswer
{
    bool found = false;
    QString number; // as asked, or as the contact stores it
    QString key;    // the contact's own key, or empty: never one that no contact has
    QString name;
    QString picture;
    QString extra;
    QObject* contact = nullptr; // the address book's contact item, owned by whoever takes the answer
};
