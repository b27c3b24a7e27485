#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class TooltipWindow;

// One tooltip attached to one window, rectangular or as a balloon, with an optional title line and title icon, its
// own colours and its own delays. The owner sets the properties and then calls Create with the window the tip
// belongs to. Style, Centered, VisibleTime and DelayTime take effect at the next Create; a colour of 0 given before
// Create keeps the system colour. Nothing is reported when the tip cannot be shown.
class CTooltip : public QObject
{
    Q_OBJECT
public:
    enum
    {
        StyleBalloon = 1,
    };

    explicit CTooltip(QObject* parent = nullptr);
    ~CTooltip() override;

    qint32 Style() const { return m_style; }
    void setStyle(qint32 value) { m_style = value; }
    bool Centered() const { return m_centered; }
    void setCentered(bool value) { m_centered = value; }
    void Create(QWidget* ParentHwnd);
    qint32 Icon() const { return m_icon; }
    void setIcon(qint32 value);
    // Colours as 0x00BBGGRR.
    quint32 ForeColor() const { return m_foreColor; }
    void setForeColor(quint32 value);
    QString Title() const { return m_title; }
    void setTitle(const QString& value);
    quint32 BackColor() const { return m_backColor; }
    void setBackColor(quint32 value);
    QString TipText() const { return m_tipText; }
    void setTipText(const QString& value);
    void Destroy();
    // Milliseconds.
    qint32 VisibleTime() const { return m_visibleTime; }
    void setVisibleTime(qint32 value) { m_visibleTime = value; }
    qint32 DelayTime() const { return m_delayTime; }
    void setDelayTime(qint32 value) { m_delayTime = value; }

    // The tip window while there is one.
    TooltipWindow* tipWindow() const { return m_tipWindow; }
    QWidget* parentWindow() const { return m_parentWindow; }

private:
    quint32 m_backColor = 0;
    QString m_title;
    quint32 m_foreColor = 0;
    qint32 m_icon = 0;
    bool m_centered = false;
    qint32 m_style = 0;
    QString m_tipText;
    qint32 m_visibleTime = 5000;
    qint32 m_delayTime = 500;
    QPointer<TooltipWindow> m_tipWindow;
    QPointer<QWidget> m_parentWindow;
};
