#pragma once

#include <QCheckBox>

// A check box whose state other components read and set by name as the number Value: 0 unticked,
// 1 ticked, 2 greyed.
class ValueCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
public:
    explicit ValueCheckBox(const QString& text = QString(), QWidget* parent = nullptr);

    int Value() const;
    // Any value other than 1 and 2 unticks the box.
    void setValue(int value);
};
