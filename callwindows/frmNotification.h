#pragma once

#include "callwindows/ContactRow.h"
#include "callwindows/NotificationCall.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class CallWindowsHost;
class Form_ControlPos;
class QAction;
class QLabel;
class QMenu;
class QTimer;

// The popup that comes up for an incoming call: the caller's picture, name, number and extra text, a
// title naming the called number, up to nine action links laid out from the right edge leftwards, and
// an optional countdown after which it closes itself. Topmost, shown without taking the focus, faded
// in when the popups are transparent, and reopened where the user last left one. Closing it (by the
// call, the countdown or the user) saves its place, fades it out and deletes it. Fades run on timers:
// ShowCall and close() return at once.
class frmNotification : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kActionLinks = 9;

    // A null host means the program's registered one (callwindows::host()).
    explicit frmNotification(CallWindowsHost* host = nullptr, QWidget* parent = nullptr);
    ~frmNotification() override;

    // Asks the window manager which frame it draws around a popup, for the program's start: a popup itself never
    // waits for that answer (it is placed with the frame last seen, and placed again once framed).
    static void LearnFrame();

    // Fills and shows the popup; called once per popup.
    void ShowCall(const NotificationCall& call);
    // Takes the action link with this caption away (the call no longer offers it); the other links close up to the
    // right edge as after a click that emptied a link. With `shownInstead` ("Answered"), the link first keeps its place
    // for kActionGoneMs, showing that text greyed and doing nothing when clicked: a click aimed at the action just as
    // it goes lands on it, not on what would come up under the pointer.
    void RemoveAction(const QString& caption, const QString& shownInstead = QString());
    // How long a link taken away keeps its place (tmrActionGone's interval; tests set their own).
    static constexpr int kActionGoneMs = 1500;
    // tmrActionGone's tick: the links taken away leave their places.
    void ActionGoneOver();
    // The default size, 100 twips from the right and bottom edges of the primary work area.
    void RestorePosSize();
    // Opens the context menu for the right button; other buttons do nothing.
    void CheckPopupMenu(Qt::MouseButton Button);
    // Where a menu of that size opens for a click at `cursor`: below and right of it, else left of it or above it
    // where it would leave the work area there, as menus open in a screen's corner where the popup sits; never on the
    // area's edge.
    static QPoint menuPlace(const QPoint& cursor, const QSize& menu, const QRect& workArea);
    // The countdown's tick (tmrClose).
    void CountDown();

    // Starts a program with its arguments and returns at once, false when it could not be started; `ended` runs
    // from the event loop once the program has ended, while `context` still exists.
    using ProgramRunner = std::function<bool(const QString& program, const QStringList& arguments, QObject* context,
                                             std::function<void()> ended)>;
    void setProgramRunner(ProgramRunner runner) { m_runProgram = std::move(runner); }
    // Where the contact manager is looked for (the program's folder by default).
    void setContactManagerPath(const QString& path) { m_contactManagerPath = path; }
    QString contactManagerPath() const { return m_contactManagerPath; }

    bool isClickable() const { return m_bClickable; }
    bool hasContact() const;
    int countDownValue() const { return m_iCountDown; }
    // The caller's contact key as handed in.
    QString contactKey() const { return m_sGuid; }
    // The whole text of a caller label, which may show it shortened with "…".
    static QString callerText(const QLabel* label);

    // Controls, named as the rest of the program addresses them.
    QLabel* imgBackground = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* imgUser = nullptr;
    QLabel* lblCallerName = nullptr;
    QLabel* lblCallerNumber = nullptr;
    QLabel* lblExtrainfo = nullptr;
    QLabel* lblCountDown = nullptr;
    std::array<QLabel*, kActionLinks> lblAction{};
    QTimer* tmrClose = nullptr;
    QTimer* tmrActionGone = nullptr;
    QMenu* mnuPop = nullptr;
    QAction* mnuRestore = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void LayoutActions();
    bool GetContactRecord(const QString& sGuid);
    // Whether the contact database has the row of the key (AskContactRow, which says what stops the answer).
    callwindows::ContactRow contactRecord(const QString& sGuid);
    void DisplayOutlookItem(const QString& entryId);
    void ResetHover();
    void HighlightCaller();
    void OpenCallerContact();
    void RunAction(int index);
    // Saves the place and hides the popup; false while it still fades out (it deletes itself after).
    bool UnloadPopup();
    void FinishUnload();
    void StartCountDown();
    void stopCountDown();
    void showWithoutActivation();
    void showCallerText(QLabel* label, const QString& text);
    bool isCallerLabel(const QObject* o) const;
    int actionIndex(const QObject* o) const;
    // A link taken away that still keeps its place (RemoveAction).
    static bool isGone(const QLabel* link);

    CallWindowsHost* m_host = nullptr;
    Form_ControlPos* m_ControlPos = nullptr;
    // The caller's Outlook contact (contact source 2), or none.
    QPointer<QObject> m_Contact;
    // The caller's row was found in the contact table (contact source 1).
    bool m_contactFound = false;
    bool m_bClickable = false;
    QString m_sGuid;
    // The caller's name as the call gives it, for a contact made from the popup: the label keeps a blank behind a
    // first name without a last name, the contact does not.
    QString m_callerName;
    // The caller's number as the call gives it: empty for a withheld number, which the label shows as "(unknown)".
    QString m_callerNumber;
    qint16 m_iCountDown = 0;
    bool m_unloaded = false;
    // After a double-click the button's last release is no click.
    bool m_swallowRelease = false;
    ProgramRunner m_runProgram;
    QString m_contactManagerPath;
};
