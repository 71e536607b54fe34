/*
 * One event filter, shared by all the given buttons, handles their key presses before they do:
 * true swallows the key, false passes it on to Qt.
 */
#include "host/result_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace host {
namespace {

class ResultKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so Enter on the number pad still counts as plain.
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A plain Enter presses the focused button; with a modifier it is a key like any other.
            if (held != Qt::NoModifier)
                return false;
            // The cast holds because the filter is installed on push buttons only.
            static_cast<QPushButton*>(watched)->click();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return held.testFlag(Qt::AltModifier); // Qt would move the focus
        default:
            return false;
        }
    }
};

} // namespace

void installResultKeys(std::span<QPushButton* const> buttons)
{
    if (buttons.empty())
        return;
    // The first button owns the filter as its parent, so the empty span must have returned before
    // front().
    auto* keys = new ResultKeys(buttons.front());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->installEventFilter(keys);
        if (i > 0)
            QWidget::setTabOrder(buttons[i - 1], buttons[i]);
    }
}

} // namespace host
