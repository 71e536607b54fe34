// A window's client area or a panel: paints its colour, its edge and its graphic
// elements (pictures, bevel lines, labels) in stored order, beneath its child widgets.
#pragma once

#include "game/host.h"
#include "game/scene.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace host {

// Lines drawn on the main window since its last refresh.
struct Surface {
    struct Stroke {
        QColor color;
        std::vector<game::Point> pixels;
    };
    std::vector<Stroke> strokes;
};

class ContainerWidget : public QWidget {
    Q_OBJECT
public:
    ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent);

    void addGraphic(const game::SceneElement* element) { graphics_.push_back(element); }
    void setSurface(const Surface* surface) { surface_ = surface; }
    const game::SceneElement& element() const { return self_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const game::SceneElement& self_;
    const game::SceneElement& window_;
    std::vector<const game::SceneElement*> graphics_;
    const Surface* surface_ = nullptr;
};

// A top-level window: a container that also reports its frame's close and its
// activation.
class WindowWidget : public ContainerWidget {
    Q_OBJECT
public:
    using ContainerWidget::ContainerWidget;

    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace host
