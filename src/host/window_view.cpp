/*
 * Turns the scene elements of one window into Qt widgets, painted graphics and timers, and carries
 * later changes of the model over to them. Each element has a binding with what was built for it
 * and a copy of the values last applied. The constructor builds them all, measures the layout and
 * applies them once; from then on sync() applies the elements that differ from their copies.
 * Clicks and timer ticks go the other way, through the dispatch function. The model is written to
 * in one place: a label's measured size.
 */
#include "host/window_view.h"

#include "host/accessibility.h"
#include "host/edit_field.h"
#include "host/look.h"
#include "host/normal_state.h"

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace host {
namespace {
// The frame and title bar belong to the desktop; the window holds its client size.
constexpr int FrameWidth = 4;
constexpr int TitleHeight = 19;

QRect geometryOf(const game::SceneElement& e)
{
    return {e.Left, e.Top, e.Width, e.Height};
}
} // namespace

// The window's element comes first in `stored`, and a container comes before what lies in it,
// since build() looks parents up among the widgets made so far. The elements are held by pointer
// and must outlive the view.
WindowView::WindowView(std::span<game::SceneElement* const> stored, Dispatch dispatch)
{
    installAccessibility();
    bindings_.reserve(stored.size());
    for (game::SceneElement* e : stored)
        bindings_.push_back(Binding{e, nullptr, nullptr, nullptr, *e});
    const game::SceneElement& window = *stored.front();
    for (Binding& b : bindings_)
        build(b, window, dispatch);
    // Measured before the first apply(), which replaces the layout's label widths with measured
    // ones. With a client width of 292 and the rightmost edge at 280 the margin is 12; elements
    // that reach past the client area give 0.
    int right = 0;
    for (const Binding& b : bindings_)
        if (b.element->Parent == window.Name)
            right = std::max(right, b.element->Left + b.element->Width);
    rightMargin_ = std::max(0, window_->width() - right);
    for (Binding& b : bindings_)
        apply(b, true);
}

// Buttons, edit fields and timers are Qt children within the window and go with it.
WindowView::~WindowView()
{
    delete window_;
}

// Creates what the element needs and sets what stays fixed: flags, widget fonts, focus policies,
// handlers, and the window's place and size. The values followed later come from apply().
void WindowView::build(Binding& b, const game::SceneElement& window, Dispatch& dispatch)
{
    game::SceneElement& e = *b.element;
    auto containerOf = [this](const std::string& name) -> ContainerWidget* {
        for (Binding& other : bindings_)
            if (other.element->Name == name)
                return qobject_cast<ContainerWidget*>(other.widget);
        return nullptr;
    };
    switch (e.kind) {
    case game::Kind::Window: {
        window_ = new WindowWidget(e, e, nullptr);
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (e.HasMinimizeMaximize)
            flags |= Qt::WindowMinMaxButtonsHint;
        else
            keepNormalState(*window_);
        window_->setWindowFlags(flags);
        window_->setFont(toQFont(e.font));
        window_->setAccessibleRole(QAccessible::Window);
        window_->move(e.Left, e.Top);
        // An element of 300 by 200 gives a client area of 292 by 173.
        window_->resize(e.Width - 2 * FrameWidth, e.Height - 2 * FrameWidth - TitleHeight);
        b.widget = window_;
        break;
    }
    case game::Kind::Panel:
        b.widget = new ContainerWidget(e, window, containerOf(e.Parent));
        b.widget->setFocusPolicy(Qt::NoFocus);
        break;
    case game::Kind::Picture:
    case game::Kind::BevelLine:
    case game::Kind::Label:
        // Graphics get no widget of their own: the parent paints them, so it must exist by now.
        b.container = containerOf(e.Parent);
        b.container->addGraphic(&e);
        break;
    case game::Kind::EditField: {
        auto* edit = new EditField(containerOf(e.Parent));
        edit->setFocusPolicy(e.TabStop ? Qt::StrongFocus : Qt::ClickFocus);
        b.widget = edit;
        break;
    }
    case game::Kind::Button: {
        auto* button = new QPushButton(containerOf(e.Parent));
        button->setAutoDefault(false);
        button->setFocusPolicy(e.TabStop ? Qt::StrongFocus : Qt::ClickFocus);
        // The handler is copied now, so one assigned to the element later is not noticed.
        if (e.on.OnClick)
            QObject::connect(button, &QPushButton::clicked, button, [dispatch, h = e.on.OnClick] { dispatch(h); });
        b.widget = button;
        break;
    }
    case game::Kind::Timer:
        if (e.on.OnTimer) {
            b.timer = new QTimer(window_);
            QObject::connect(b.timer, &QTimer::timeout, b.timer, [dispatch, h = e.on.OnTimer] { dispatch(h); });
        }
        break;
    case game::Kind::SoundPlayer:
        break; // hidden players have no widget; their sound is the host's
    }
    if (b.widget && b.widget != window_)
        applyFont(*b.widget, effectiveFont(e, window));
}

// Matches by address, so a copy of an element is not found, however equal its values.
const WindowView::Binding* WindowView::binding(const game::SceneElement& element) const
{
    for (const Binding& b : bindings_)
        if (b.element == &element)
            return &b;
    return nullptr;
}

QWidget* WindowView::widget(const game::SceneElement& element) const
{
    const Binding* b = binding(element);
    return b ? b->widget : nullptr;
}

ContainerWidget* WindowView::container(const game::SceneElement& element) const
{
    const Binding* b = binding(element);
    return b ? b->container : nullptr;
}

QTimer* WindowView::timer(const game::SceneElement& element) const
{
    const Binding* b = binding(element);
    return b ? b->timer : nullptr;
}

void WindowView::sync()
{
    for (Binding& b : bindings_)
        if (!(*b.element == b.applied))
            apply(b, false);
    // A second pass, so that assistive technology is told only once all elements have their new
    // values. Each container is asked, changed or not.
    for (Binding& b : bindings_)
        if (auto* container = qobject_cast<ContainerWidget*>(b.widget))
            container->announceChanges();
}

void WindowView::apply(Binding& b, bool first)
{
    switch (b.element->kind) {
    case game::Kind::Window:
        applyWindow(b, first);
        break;
    case game::Kind::Label:
        applyLabel(b, first);
        [[fallthrough]];
    case game::Kind::Picture:
    case game::Kind::BevelLine:
        applyGraphic(b, first);
        break;
    case game::Kind::Timer:
        applyTimer(b, first);
        break;
    case game::Kind::SoundPlayer:
        break;
    case game::Kind::Panel:
    case game::Kind::EditField:
    case game::Kind::Button:
        applyWidget(b, first);
        break;
    }
    // Last, since the steps above compare with the old values. It also takes in the size
    // applyLabel() wrote to the element, which the next sync() would otherwise see as a change.
    b.applied = *b.element;
}

void WindowView::applyWindow(Binding& b, bool first)
{
    const game::SceneElement& e = *b.element;
    if (first || e.Caption != b.applied.Caption)
        b.widget->setWindowTitle(QString::fromStdString(e.Caption));
    if (!first && e.color != b.applied.color)
        window_->repaintArea(window_->rect());
    applyWindowVisibility(b, first);
}

// A label takes the size of its text.
void WindowView::applyLabel(Binding& b, bool first)
{
    game::SceneElement& e = *b.element;
    if (!first && e.Caption == b.applied.Caption && e.font == b.applied.font)
        return;
    const QSize size =
        labelSize(QString::fromStdString(e.Caption), toQFont(effectiveFont(e, *bindings_.front().element)));
    e.Width = size.width();
    e.Height = size.height();
    keepInView(e);
}

void WindowView::applyGraphic(Binding& b, bool first)
{
    if (first)
        return;
    // Both places: the old one to remove the graphic, the new one to draw it.
    b.container->repaintArea(geometryOf(b.applied));
    b.container->repaintArea(geometryOf(*b.element));
}

void WindowView::applyTimer(Binding& b, bool first)
{
    const game::SceneElement& e = *b.element;
    // Only a change gets here: an enabled timer keeps its period, a newly enabled one
    // (or one given a new interval) starts a full period.
    if (!b.timer || !(first || e.Enabled != b.applied.Enabled || e.Interval != b.applied.Interval))
        return;
    // A QTimer started with 0 would fire on each pass of the event loop, so an interval of 0
    // counts as off.
    if (!e.Enabled || e.Interval == 0)
        b.timer->stop();
    else
        b.timer->start(static_cast<int>(e.Interval));
}

void WindowView::applyWidget(Binding& b, bool first)
{
    const game::SceneElement& e = *b.element;
    const game::SceneElement& old = b.applied;
    QWidget* w = b.widget;
    if (first || geometryOf(e) != geometryOf(old))
        w->setGeometry(geometryOf(e));
    if (first || e.Enabled != old.Enabled) {
        // A focused element being disabled leaves the window itself holding the
        // focus, where Qt would pass it on to the next widget. A screen reader says
        // nothing of a window holding the focus, so with one running the focus goes
        // to the refuge.
        if (!e.Enabled && w->window()->focusWidget() == w) {
            if (focusRefuge_ && QAccessible::isActive())
                focusRefuge_->setFocus(Qt::OtherFocusReason);
            else
                w->clearFocus();
        }
        // Only after the focus has left: disabling the focused widget makes Qt move the focus on
        // by itself.
        w->setEnabled(e.Enabled);
    }
    if (first || e.Visible != old.Visible)
        w->setVisible(e.Visible);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Compared with the field's own text, not with the last applied: what the user typed may
        // be there already, and setText() would move the cursor to the end and drop the selection
        // and undo history.
        if (edit->text() != QString::fromStdString(e.Text))
            edit->setText(QString::fromStdString(e.Text));
        edit->setReadOnly(e.ReadOnly);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (first || e.Caption != old.Caption)
            button->setText(QString::fromStdString(e.Caption));
    } else if (!first && e.color != old.color) {
        w->update();
    }
}

void WindowView::keepInView(const game::SceneElement& label)
{
    // The fallback face can be wider than the layout's: a label on the window itself
    // widens the window rather than lose the end of its text (the result window's
    // verdict).
    if (label.Parent != bindings_.front().element->Name)
        return;
    // With a label at 200 that measures 110 and a margin of 12, 322 is needed, so a window 292
    // wide grows to 322. A shorter text later does not shrink it again.
    const int needed = label.Left + label.Width + rightMargin_;
    if (window_->width() < needed)
        window_->resize(needed, window_->height());
}

void WindowView::applyWindowVisibility(Binding& b, bool first)
{
    const bool visible = b.element->Visible;
    if (!first && visible == b.applied.Visible)
        return;
    if (visible) {
        // Shown again, the window paints afresh: nothing drawn before stays on it. A
        // window minimized before it was hidden comes back in view.
        window_->repaintArea(window_->rect());
        // Only the minimized bit is cleared, so a window that was maximized before comes back
        // maximized.
        if (window_->windowState() & Qt::WindowMinimized)
            window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        b.widget->show();
        b.widget->raise();
        b.widget->activateWindow();
    } else if (!first) {
        b.widget->hide();
    }
}

} // namespace host
