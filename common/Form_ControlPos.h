#pragma once

#include "common/Form_Control.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

// Keeps the registered controls of one window placed and sized relative to the window's inner area whenever the
// window is resized. Init binds the window at its design size; Add registers a control with one mode per edge:
//   0 (or anything but 1-3) leaves the edge alone, 1 adds the full change of the inner size, 2 scales by the ratio
//   of the current to the initial inner size, 3 adds half the change.
// Values are in the window's scale unit, twips (1440 per inch at the screen's logical DPI). A window or control may
// supply its own values through properties named ScaleWidth, ScaleHeight, WindowState (0 normal, 1 minimised,
// 2 maximised) or Left, Top, Width, Height, FontSize; otherwise widgets' geometry and font are used. A value a
// control lacks or refuses (a negative size) is passed over; nothing is reported.
class Form_ControlPos : public QObject
{
    Q_OBJECT
public:
    explicit Form_ControlPos(QObject* parent = nullptr);
    ~Form_ControlPos() override;

    std::shared_ptr<Form_Control> Add(QObject* control, qint32 MoveLeft, qint32 MoveTop, qint32 MoveWidth,
                                      qint32 MoveHeight, bool MoveFontSize);
    std::shared_ptr<Form_Control> AddProportional(QObject* control);
    void Init(QWidget* frm);

    // Nearest whole number, halves to the even one.
    static double roundHalfEven(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Resize();

    QPointer<QWidget> m_frm;
    qint32 m_initialWidth = 0;
    qint32 m_initialHeight = 0;
    qint32 m_lastState = 0;
    std::vector<std::shared_ptr<Form_Control>> m_controls;
};
