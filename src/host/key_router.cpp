#include "host/key_router.h"

#include "host/auto_repeat.h"
#include "host/window_view.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <string>

namespace host {
namespace {

bool focusKind(const game::SceneElement& e)
{
    return e.TabStop && (e.kind == game::Kind::Button || e.kind == game::Kind::EditField);
}

// Depth-first through the windows and panels, each container's children by TabOrder.
void collectFocusOrder(std::span<game::SceneElement* const> stored, const std::string& parent,
                       std::vector<game::SceneElement*>& out)
{
    std::vector<game::SceneElement*> children;
    for (game::SceneElement* e : stored)
        if (e->Parent == parent && e->TabOrder >= 0)
            children.push_back(e);
    std::stable_sort(children.begin(), children.end(),
                     [](const auto* a, const auto* b) { return a->TabOrder < b->TabOrder; });
    for (game::SceneElement* e : children) {
        if (focusKind(*e))
            out.push_back(e);
        else if (e->kind == game::Kind::Panel)
            collectFocusOrder(stored, e->Name, out);
    }
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

std::uint16_t virtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad's digits with Num Lock on; with it off Qt already gives the arrows.
    if (modifiers & Qt::KeypadModifier && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<std::uint16_t>(0x60 + (qtKey - Qt::Key_0));
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<std::uint16_t>(qtKey); // the same codes as ASCII
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return game::VK_RETURN;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return game::VK_UP;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    default:
        return 0;
    }
}

KeyRouter::KeyRouter(Run run, game::Game& game, std::span<game::SceneElement* const> stored, const WindowView& view)
    : run_(std::move(run)), game_(game), windowElement_(*stored.front()), window_(view.window())
{
    std::vector<game::SceneElement*> order;
    collectFocusOrder(stored, windowElement_.Name, order);
    for (game::SceneElement* e : order)
        if (QWidget* w = view.widget(*e))
            order_.push_back({e, w});
    // A held Space must press a button once, on its release.
    useDetectableAutoRepeat();
    window_->installEventFilter(this);
    for (const Focusable& f : order_)
        f.widget->installEventFilter(this);
    // Qt's own chain decides where the focus goes when the window becomes active without
    // a focused element: the first element in focus order.
    for (std::size_t i = 1; i < order_.size(); ++i)
        QWidget::setTabOrder(order_[i - 1].widget, order_[i].widget);
}

const KeyRouter::Focusable* KeyRouter::holderEntry() const
{
    const QWidget* focused = window_->focusWidget();
    for (const Focusable& f : order_)
        if (f.widget == focused)
            return &f;
    return nullptr;
}

bool KeyRouter::canTakeFocus(const Focusable& f) const
{
    return f.widget->isEnabled() && f.widget->isVisibleTo(window_);
}

const KeyRouter::Focusable* KeyRouter::step(const Focusable* from, bool forward, bool sameParent) const
{
    const auto n = static_cast<std::ptrdiff_t>(order_.size());
    const std::ptrdiff_t start = from ? from - order_.data() : (forward ? -1 : n);
    for (std::ptrdiff_t i = 1; i <= n; ++i) {
        const std::ptrdiff_t k = ((start + (forward ? i : -i)) % n + n) % n;
        const Focusable& f = order_[static_cast<std::size_t>(k)];
        if (sameParent && f.element->Parent != from->element->Parent)
            continue;
        if (canTakeFocus(f))
            return &f;
    }
    return nullptr;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const Focusable* holder = holderEntry();
    // A key its holder left unused travels up to the window: it was routed already.
    if (watched != (holder ? holder->widget : window_))
        return false;
    return keyPress(holder, static_cast<QKeyEvent*>(event));
}

// Returns whether the key is consumed, i.e. kept from the widget's own handling.
bool KeyRouter::keyPress(const Focusable* holder, QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool onButton = holder && holder->element->kind == game::Kind::Button;
    auto moveFocus = [](const Focusable* to, bool forward) {
        // The reason makes an edit field entered by keyboard select all its text.
        if (to)
            to->widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    };

    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl && !alt) {
        const bool forward = key == Qt::Key_Tab && !shift;
        moveFocus(step(holder, forward, false), forward);
        return true;
    }
    if (onButton && isArrow(key) && !alt) {
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        moveFocus(step(holder, forward, true), forward);
        return true;
    }
    if (onButton && (key == Qt::Key_Return || key == Qt::Key_Enter) && !shift && !ctrl && !alt) {
        static_cast<QAbstractButton*>(holder->widget)->click();
        return true;
    }

    const game::SceneElement& target = holder ? *holder->element : windowElement_;
    if (const game::KeyDownHandler onKeyDown = target.on.OnKeyDown) {
        const std::uint16_t code = virtualKey(key, mods);
        run_([&] { onKeyDown(game_, code, {shift, ctrl, alt}); });
    }
    if (const game::KeyPressHandler onKeyPress = target.on.OnKeyPress; onKeyPress && !alt)
        for (const char32_t c : e->text().toUcs4())
            run_([&] { onKeyPress(game_, c); });

    if (!holder)
        return true; // the window itself does nothing with keys
    if (onButton)
        return !(key == Qt::Key_Space && !alt); // a button is pressed by Space alone
    return false;                               // the edit field moves its caret; being read-only, it refuses edits
}

} // namespace host
