// The keyboard of one window: moves the focus and presses buttons as a desktop dialog
// does, and hands every other key to the focus holder's key handlers.
#pragma once

#include "game/game.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QKeyEvent;
class QWidget;

namespace host {

class WindowView;

// Windows virtual-key code of a Qt key; 0 for keys without one.
std::uint16_t virtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

class KeyRouter final : public QObject {
public:
    // Runs one key handler as the host runs every handler.
    using Run = std::function<void(const std::function<void()>& handler)>;

    // stored: the window's elements, the window first, as the view was built from them.
    KeyRouter(Run run, game::Game& game, std::span<game::SceneElement* const> stored, const WindowView& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Focusable {
        game::SceneElement* element;
        QWidget* widget;
    };

    bool keyPress(const Focusable* holder, QKeyEvent* key);
    // The element holding the focus; null when the window itself holds it.
    const Focusable* holderEntry() const;
    bool canTakeFocus(const Focusable& f) const;
    // The next (or previous) element after `from` that can take the focus; from null,
    // the first (or last). Only siblings of `from` when `sameParent`.
    const Focusable* step(const Focusable* from, bool forward, bool sameParent) const;

    Run run_;
    game::Game& game_;
    game::SceneElement& windowElement_;
    QWidget* window_;
    std::vector<Focusable> order_; // focus order
};

} // namespace host
