#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// What the popup needs of one call, as the call record hands it over when it shows the call.
struct NotificationCall
{
    QString CallerID; // the caller's number; empty when unknown
    QString CalledID; // the called number or its subscriber name
    QString firstName;
    QString lastName;
    QString sExtra;             // extra text about the caller
    QString pathToPic;          // a picture file of the caller, or empty
    QString strActions;         // action captions joined by "|"; empty: no actions
    QPointer<QObject> oContact; // the caller's Outlook contact item, or none
    QString sGuid;              // the caller's contact key (the call's CallerGUID)
};
