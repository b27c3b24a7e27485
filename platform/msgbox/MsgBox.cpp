#include "platform/msgbox/MsgBox.h"

#include "platform/ansi/PlainText.h"
#include "platform/msgbox/MsgBoxSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

using namespace msgbox;

namespace {

class QtMsgBoxTimer : public MsgBoxTimer
{
public:
    QtMsgBoxTimer() { m_timer.setSingleShot(true); }
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
        m_timer.start(milliseconds);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

struct ButtonKind
{
    int result;
    QMessageBox::ButtonRole role;
};

// The buttons of each style, in Windows' order.
QList<ButtonKind> buttonKinds(int style)
{
    switch (style & 7) {
    case vbOKCancel:
        return {{vbOK, QMessageBox::AcceptRole}, {vbCancel, QMessageBox::RejectRole}};
    case vbAbortRetryIgnore:
        return {{vbAbort, QMessageBox::RejectRole},
                {vbRetry, QMessageBox::AcceptRole},
                {vbIgnore, QMessageBox::AcceptRole}};
    case vbYesNoCancel:
        return {{vbYes, QMessageBox::YesRole}, {vbNo, QMessageBox::NoRole}, {vbCancel, QMessageBox::RejectRole}};
    case vbYesNo:
        return {{vbYes, QMessageBox::YesRole}, {vbNo, QMessageBox::NoRole}};
    case vbRetryCancel:
        return {{vbRetry, QMessageBox::AcceptRole}, {vbCancel, QMessageBox::RejectRole}};
    default:
        return {{vbOK, QMessageBox::AcceptRole}};
    }
}

QString captionOf(int result)
{
    switch (result) {
    case vbOK:
        return QStringLiteral("OK");
    case vbCancel:
        return QStringLiteral("Cancel");
    case vbAbort:
        return QStringLiteral("&Abort");
    case vbRetry:
        return QStringLiteral("&Retry");
    case vbIgnore:
        return QStringLiteral("&Ignore");
    case vbYes:
        return QStringLiteral("&Yes");
    case vbNo:
        return QStringLiteral("&No");
    default:
        return QString();
    }
}

QMessageBox::Icon iconOf(int style)
{
    switch (style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int defaultIndex(int style, int buttonCount)
{
    const int index = (style & 0xF00) >> 8;
    return index < buttonCount ? index : 0;
}

// The prompt as a label shows it: line breaks of any kind become one break.
QString displayText(const QString& prompt)
{
    QString text = prompt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A box is as wide as its title bar needs to show the title whole: the window manager writes the title in a bold
// face beside the window's icon and its close button, where QMessageBox leaves room for the title in the plain face
// only. Set after the last change to the box's layout, which would drop it.
void keepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int escapeResult(const QList<ButtonKind>& kinds)
{
    int result = kinds.first().result;
    for (const ButtonKind& kind : kinds)
        if (kind.result == vbCancel || kind.result == vbNo)
            result = kind.result;
    return result;
}

MsgBoxAnswer showReal(const MsgBoxRequest& request, MsgBoxSeam* seam)
{
    MsgBoxAnswer answer{vbNotShown, request.checked};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return answer;

    // An owner that is not on the screen (minimised, as the main window starts, or hidden to the tray) holds no box:
    // a window manager leaves its active window on a closed box when nothing else can take the focus, and a task bar
    // counts a box that stood for the minimised window as that window, so that a click on its entry would minimise
    // it again rather than bring it up. Such a box is a window of its own, with its own entry while it is open.
    QWidget* owner = request.owner.data();
    if (owner && (!owner->isVisible() || owner->isMinimized()))
        owner = nullptr;
    // A window that deletes itself when it closes would take a child box with it while the box waits for its answer:
    // the box is not its child but is held over it all the same, centred on it and without a task-bar entry.
    QWidget* heldOver = nullptr;
    if (owner && owner->window()->testAttribute(Qt::WA_DeleteOnClose)) {
        heldOver = owner->window();
        owner = nullptr;
    }
    // On the heap and watched: the owner may go while the box is open (a popup that deletes itself when
    // its call ends), and takes its child box with it. A box on the stack would then be freed twice.
    QPointer<QMessageBox> guard(new QMessageBox(iconOf(request.style), request.title, displayText(request.prompt),
                                                QMessageBox::NoButton, owner));
    QMessageBox& box = *guard;
    // A box standing on its own goes with its owner all the same, answered as one closed without a button.
    if (request.owner && !owner)
        QObject::connect(request.owner.data(), &QObject::destroyed, &box, &QMessageBox::reject);
    if (heldOver && heldOver->windowHandle()) {
        box.winId();
        box.windowHandle()->setTransientParent(heldOver->windowHandle());
    }
    // Prompts carry callers' data (names, numbers, file names): never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MsgBox"));

    const QList<ButtonKind> kinds = buttonKinds(request.style);
    QHash<QAbstractButton*, int> results;
    QList<QPushButton*> buttons;
    for (const ButtonKind& kind : kinds) {
        QPushButton* button = box.addButton(captionOf(kind.result), kind.role);
        results.insert(button, kind.result);
        buttons.append(button);
    }
    box.setDefaultButton(buttons.at(defaultIndex(request.style, buttons.size())));

    // Own captions replace the button that carries the standard caption of their index; a button whose
    // caption is not the standard one keeps its own.
    const QStringList standard = MsgBox::standardCaptions(request.style);
    for (int i = 0; i < 3; ++i) {
        if (request.captions[i].isEmpty() || i >= standard.size())
            continue;
        for (QPushButton* button : buttons) {
            if (button->text() == standard.at(i)) {
                button->setText(request.captions[i]);
                break;
            }
        }
    }

    if (!request.checkText.isEmpty()) {
        auto* check = new QCheckBox(request.checkText);
        check->setObjectName(QStringLiteral("chkDontShowAgain"));
        check->setChecked(request.checked);
        box.setCheckBox(check);
    }

    keepTitleWhole(box);

    std::unique_ptr<MsgBoxTimer> timer;
    if (request.timeoutMs > 0) {
        timer = (seam && seam->timerFactory()) ? seam->timerFactory()() : std::make_unique<QtMsgBoxTimer>();
        // The timer belongs to this box alone: it presses this box's default button and nothing else,
        // so a box closed early leaves no timer behind that could close a later one.
        QPointer<QMessageBox> target(&box);
        timer->start(request.timeoutMs, [target]() {
            if (!target || !target->isVisible())
                return;
            target->activateWindow();
            if (QAbstractButton* button = target->defaultButton())
                button->click();
        });
    }

    if (seam && seam->openHandler()) {
        MsgBoxSeam::OpenHandler handler = seam->openHandler();
        QTimer::singleShot(0, &box, [&box, handler]() { handler(box); });
    }
    // With CALINDO_BOX_TRACE set, a box that has come up says so with its prompt on one line, so a test driving
    // the program from outside can see that it is open.
    if (qEnvironmentVariableIsSet("CALINDO_BOX_TRACE")) {
        QTimer::singleShot(0, &box, [prompt = request.prompt]() {
            // Cleaned as any field is: no line break or tab of the prompt splits the trace line or its fields.
            std::fprintf(stderr, "calindo: box shown\t%s\n", qUtf8Printable(plaintext::withoutControls(prompt)));
        });
    }

    box.exec();
    if (timer)
        timer->stop();
    if (!guard) {
        // Gone with its owner before anyone answered: the answer a box closed without a button gives.
        answer.result = escapeResult(kinds);
        return answer;
    }
    const std::unique_ptr<QMessageBox> owned(guard.data());

    answer.result = results.value(box.clickedButton(), vbNotShown);
    if (answer.result == vbNotShown) {
        // Closed without a button (Escape, window close): the box's escape answer.
        answer.result = escapeResult(kinds);
    }
    if (box.checkBox())
        answer.checked = box.checkBox()->isChecked();
    return answer;
}

MsgBox::UnattendedSink& unattendedSink()
{
    static MsgBox::UnattendedSink sink;
    return sink;
}

} // namespace

void MsgBox::setUnattended(UnattendedSink sink)
{
    unattendedSink() = std::move(sink);
}

MsgBoxAnswer MsgBox::show(MsgBoxRequest request)
{
    if (request.title.isEmpty())
        request.title = productName();
    MsgBoxSeam* seam = MsgBoxSeam::current();
    MsgBoxAnswer answer;
    if (const UnattendedSink sink = unattendedSink()) {
        answer = {escapeResult(buttonKinds(request.style)), request.checked};
        try {
            sink(request);
        } catch (...) {
            // A box that cannot be told anywhere is still answered.
        }
    } else if (seam && !seam->openHandler()) {
        answer =
            seam->answerer() ? seam->answerer()(request) : MsgBoxAnswer{defaultResult(request.style), request.checked};
    } else {
        answer = showReal(request, seam);
    }
    if (request.checkText.isEmpty())
        answer.checked = request.checked;
    if (seam)
        seam->record({request, answer});
    return answer;
}

int MsgBox::show(const QString& prompt, int style, const QString& title, QWidget* owner)
{
    MsgBoxRequest request;
    request.prompt = prompt;
    request.style = style;
    request.title = title;
    request.owner = owner;
    return show(request).result;
}

QStringList MsgBox::standardCaptions(int style)
{
    // Tested in this order on the style value, as the caption replacement has always done.
    if ((style & 5) == 5)
        return {QStringLiteral("&Retry"), QStringLiteral("Cancel")};
    if ((style & 4) == 4)
        return {QStringLiteral("&Yes"), QStringLiteral("&No")};
    if ((style & 3) == 3)
        return {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
    if ((style & 2) == 2)
        return {QStringLiteral("&Abort"), QStringLiteral("&Retry"), QStringLiteral("&Ignore")};
    if ((style & 1) == 1)
        return {QStringLiteral("OK"), QStringLiteral("Cancel")};
    return {QStringLiteral("OK")};
}

QList<int> MsgBox::buttonResults(int style)
{
    QList<int> list;
    for (const ButtonKind& kind : buttonKinds(style))
        list.append(kind.result);
    return list;
}

int MsgBox::defaultResult(int style)
{
    const QList<int> list = buttonResults(style);
    return list.at(defaultIndex(style, list.size()));
}

QString MsgBox::productName()
{
    return QGuiApplication::applicationDisplayName();
}
