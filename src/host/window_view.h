// The widgets of one window, built from its scene elements, and the one place where
// they are brought in step with the model.
#pragma once

#include "game/scene.h"
#include "host/container_widget.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QTimer;

namespace host {

class WindowView {
public:
    // Runs a handler bound to an element (a click, a timer's tick).
    using Dispatch = std::function<void(game::Handler)>;

    WindowView(std::span<game::SceneElement* const> stored, Dispatch dispatch);
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    WindowWidget* window() const { return window_; }
    // The widget showing a windowed element (panel, edit field, button), else null.
    QWidget* widget(const game::SceneElement& element) const;
    // The container a graphic element (picture, bevel line, label) is painted on, else null.
    ContainerWidget* container(const game::SceneElement& element) const;
    // The Qt timer behind a timer element, else null.
    QTimer* timer(const game::SceneElement& element) const;
    // Applies every change of the model since the last sync, and tells assistive
    // technology what changed of the painted things.
    void sync();
    // Where the focus goes from a focused element being disabled while assistive
    // technology is active.
    void setFocusRefuge(QWidget* refuge) { focusRefuge_ = refuge; }

private:
    struct Binding {
        game::SceneElement* element = nullptr;
        QWidget* widget = nullptr;            // windowed elements
        ContainerWidget* container = nullptr; // where a graphic element is painted
        QTimer* timer = nullptr;              // timer elements
        game::SceneElement applied;           // the values the screen shows
    };

    const Binding* binding(const game::SceneElement& element) const;
    void build(Binding& b, const game::SceneElement& window, Dispatch& dispatch);
    // Brings one element's widget, painting or timer in step; `first` at start-up.
    void apply(Binding& b, bool first);
    void applyWindow(Binding& b, bool first);
    void applyLabel(Binding& b, bool first);
    void applyGraphic(Binding& b, bool first);
    void applyTimer(Binding& b, bool first);
    void applyWidget(Binding& b, bool first);
    void applyWindowVisibility(Binding& b, bool first);
    void keepInView(const game::SceneElement& label);

    std::vector<Binding> bindings_;
    WindowWidget* window_ = nullptr; // owned, deleted in the destructor
    int rightMargin_ = 0;            // the layout's room right of the window's elements
    QPointer<QWidget> focusRefuge_;
};

} // namespace host
