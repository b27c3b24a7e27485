/*
 * Maps the box's tick state to the number Value and back, switching on the third state only when 2
 * is set.
 */
#include "common/ValueCheckBox.h"

ValueCheckBox::ValueCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

int ValueCheckBox::Value() const
{
    switch (checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void ValueCheckBox::setValue(int value)
{
    // The greyed state needs tristate mode, which stays on after a 2, so the box can be clicked
    // into it later.
    if (value == 2)
        setTristate(true);
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}
