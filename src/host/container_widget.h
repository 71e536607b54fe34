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

// The lines on the main window's surface: drawn over whatever lies there, gone where
// the window paints an area again.
struct Surface {
    struct Stroke {
        QColor color;
        std::vector<game::Point> pixels;
    };
    std::vector<Stroke> strokes;

    void wipe(const QRect& area);
    void clear() { strokes.clear(); }
};

class ContainerWidget : public QWidget {
    Q_OBJECT
public:
    ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent);

    void addGraphic(const game::SceneElement* element) { graphics_.push_back(element); }
    void setSurface(Surface* surface) { surface_ = surface; }
    const game::SceneElement& element() const { return self_; }
    // Paints `area` again, background first, then the graphic elements there: a line on
    // the surface inside it is gone.
    void repaintArea(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const game::SceneElement& self_;
    const game::SceneElement& window_;
    std::vector<const game::SceneElement*> graphics_;
    Surface* surface_ = nullptr;
};

// A top-level window: a container that also reports its frame's close and shows its
// focus ring whenever it is shown.
class WindowWidget : public ContainerWidget {
    Q_OBJECT
public:
    using ContainerWidget::ContainerWidget;

    std::function<void()> onClose;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace host
