#pragma once

#include "testsupport/TempHome.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// A vdir in the temporary home: $CALINDO_HOME/pim/ with a contacts/ folder, and writers for item files.
class OutlookFixture : public TempHomeTest
{
protected:
    OutlookFixture()
    {
        root = home.path() + QStringLiteral("/pim");
        QDir().mkpath(root + QStringLiteral("/contacts"));
    }

    // Writes a file below the root (CR LF line ends unless the text has its own).
    QString write(const QString& relative, const QByteArray& text) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    // A vCard 3.0 with the UID, the name and TEL lines given as "types:number".
    static QByteArray card(const QString& uid, const QString& last, const QString& first = QString(),
                           const QStringList& tels = {})
    {
        QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nN:" + last.toUtf8() + ";" +
                         first.toUtf8() + ";;;\r\nFN:" + (first + " " + last).trimmed().toUtf8() + "\r\n";
        for (const QString& tel : tels) {
            const qsizetype colon = tel.indexOf(':');
            out += "TEL;TYPE=" + tel.left(colon).toUtf8() + ":" + tel.mid(colon + 1).toUtf8() + "\r\n";
        }
        return out + "END:VCARD\r\n";
    }

    QString root;
};
