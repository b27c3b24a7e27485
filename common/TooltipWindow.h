#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

// The small frameless window of one tooltip, rectangular or as a balloon. It watches the one window it belongs to
// (its tool) and shows itself when the mouse has rested on the tool for the initial delay, for the auto-pop time.
// Its setters are the requests a tip window understands; the owning CTooltip decides when to make them.
class TooltipWindow : public QWidget
{
    Q_OBJECT
public:
    // Which of the two times setDelayTime sets.
    enum DelayKind
    {
        TTDT_AUTOPOP = 2,
        TTDT_INITIAL = 3,
    };
    // Title icons.
    enum TitleIcon
    {
        TTI_NONE = 0,
        TTI_INFO = 1,
        TTI_WARNING = 2,
        TTI_ERROR = 3,
    };

    explicit TooltipWindow(bool balloon);
    ~TooltipWindow() override;

    void addTool(QWidget* tool, bool centerTip, const QString& text);
    void setTitle(int icon, const QString& title);
    void setTipTextColor(const QColor& color);
    void setTipBkColor(const QColor& color);
    void setDelayTime(DelayKind which, int milliseconds);
    void setMaxTipWidth(int width);
    void updateTipText(const QString& text);

    bool isBalloon() const { return m_balloon; }
    QWidget* tool() const { return m_tool; }
    bool centerTip() const { return m_centerTip; }
    QString text() const { return m_text; }
    QString title() const { return m_title; }
    int titleIcon() const { return m_titleIcon; }
    bool titleShown() const;
    QColor textColor() const { return m_textColor; }
    QColor backColor() const { return m_backColor; }
    int autoPopTime() const { return m_autoPop.interval(); }
    int initialTime() const { return m_initial.interval(); }
    int maxTipWidth() const { return m_maxTipWidth; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();
    void popUp();
    void popDown();
    QPoint placement() const;

    bool m_balloon;
    QPointer<QWidget> m_tool;
    bool m_centerTip = false;
    QString m_text;
    QString m_title;
    int m_titleIcon = TTI_NONE;
    QColor m_textColor;
    QColor m_backColor;
    int m_maxTipWidth = -1;
    // Once the tip has popped down by itself it stays away until the mouse leaves the tool.
    bool m_poppedOut = false;
    QTimer m_initial;
    QTimer m_autoPop;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};
