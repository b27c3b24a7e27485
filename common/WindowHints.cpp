#include "common/WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace windowhints {

namespace {

xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// The 32-bit items of a property of the expected type; empty when it is missing.
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<uint32_t> items;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

void setProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                 const std::vector<uint32_t>& items)
{
    if (items.empty())
        xcb_delete_property(c, window, name);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, type, 32, static_cast<uint32_t>(items.size()),
                            items.data());
}

// Whether the window is on the screen now (the window manager then owns its state), rather than about to be mapped.
bool mapped(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && handle->isVisible();
}

void skipTaskbar(QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (mapped(window)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = skip;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(c, 0, rootOf(c, id), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    } else {
        // Qt adds its own states to what it finds here when it maps the window.
        std::vector<uint32_t> states = property(c, id, state, XCB_ATOM_ATOM);
        if (std::find(states.begin(), states.end(), skip) != states.end())
            return;
        states.push_back(skip);
        setProperty(c, id, state, XCB_ATOM_ATOM, states);
    }
    xcb_flush(c);
}

void startNormal(QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || mapped(window) || (window->windowState() & Qt::WindowMinimized))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // WM_HINTS: flags, input, initial state, ...; the initial state counts when the state flag is set.
    constexpr uint32_t kStateHint = 1u << 1;
    constexpr uint32_t kNormalState = 1;
    std::vector<uint32_t> hints = property(c, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (hints.size() >= 3 && (hints[0] & kStateHint) && hints[2] != kNormalState) {
        hints[2] = kNormalState;
        setProperty(c, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
    }
    // A window manager that left its minimised state on the window would map it minimised too.
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    std::vector<uint32_t> states = property(c, id, state, XCB_ATOM_ATOM);
    const auto end = std::remove(states.begin(), states.end(), hidden);
    if (end != states.end()) {
        states.erase(end, states.end());
        setProperty(c, id, state, XCB_ATOM_ATOM, states);
    }
    xcb_flush(c);
}

void toolbarType(QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || mapped(window))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t toolbar = atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    const xcb_atom_t utility = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    if (type == XCB_ATOM_NONE || toolbar == XCB_ATOM_NONE || utility == XCB_ATOM_NONE)
        return;
    setProperty(c, id, type, XCB_ATOM_ATOM, {toolbar, utility});
    xcb_flush(c);
}

// Runs an action on the window each time it is about to be shown (the show event comes before the window is
// mapped); a spontaneous show, the window manager's own mapping after a restore, is left alone.
class BeforeShowing : public QObject
{
public:
    BeforeShowing(QWidget* window, void (*action)(QWidget*)) : QObject(window), m_action(action)
    {
        window->installEventFilter(this);
        if (window->isVisible())
            m_action(window);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched == parent())
            m_action(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void (*m_action)(QWidget*);
};

} // namespace

void keepOutOfTaskbar(QWidget* window)
{
    new BeforeShowing(window, &skipTaskbar);
}

void mapInItsOwnState(QWidget* window)
{
    new BeforeShowing(window, &startNormal);
}

void closeButtonOnly(QWidget* window)
{
    new BeforeShowing(window, &toolbarType);
}

} // namespace windowhints
