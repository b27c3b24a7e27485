#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

// One control registered with Form_ControlPos: the control and the values recorded at registration under the keys
// "Left", "Top", "Width", "Height", "FontSize" (missing where the control lacks the property), "MoveLeft",
// "MoveTop", "MoveWidth", "MoveHeight" and "MoveFontSize".
class Form_Control
{
public:
    QPointer<QObject> Control;
    QVariantMap Properties;
};
