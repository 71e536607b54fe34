// A window's client area or a panel: paints its colour, its edge and its graphic
// elements (pictures, bevel lines, labels) in stored order, beneath its child widgets.
#pragma once

#include "game/host.h"
#include "game/scene.h"

#include <QAccessible>
#include <QColor>
#include <QPointer>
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

// A painted label as assistive technology sees it: an object of its container's, made on
// first use and kept until the container goes.
struct LabelAccess {
    const game::SceneElement* element = nullptr;
    int maximum = 0;            // a clock's: above 0, its caption is a value from 0 to this
    QPointer<QWidget> labelFor; // the field whose caption it is
    QAccessible::Id id = 0;
};

class ContainerWidget : public QWidget {
    Q_OBJECT
public:
    ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent);
    ~ContainerWidget() override;

    void addGraphic(const game::SceneElement* element);
    void setSurface(Surface* surface) { surface_ = surface; }
    const game::SceneElement& element() const { return self_; }

    // The container and its painted labels for screen readers.
    QAccessible::Role accessibleRole() const { return role_; }
    void setAccessibleRole(QAccessible::Role role) { role_ = role; }
    // A painted label shown as a clock counting up to `maximum`.
    void describeClock(const game::SceneElement& label, int maximum);
    // A painted label that is the caption of `field`: it names the field.
    void describeCaption(const game::SceneElement& label, QWidget& field);
    int accessibleLabelCount() const { return static_cast<int>(labels_.size()); }
    QAccessibleInterface* accessibleLabel(int index);
    const LabelAccess& labelAccess(int index) const { return labels_[static_cast<std::size_t>(index)]; }
    int accessibleLabelIndex(const QAccessibleInterface* label) const;
    // Tells assistive technology that a painted label's caption changed.
    void announceLabel(const game::SceneElement& label);
    // Paints `area` again, background first, then the graphic elements there: a line on
    // the surface inside it is gone.
    void repaintArea(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LabelAccess* access(const game::SceneElement& label);

    const game::SceneElement& self_;
    const game::SceneElement& window_;
    std::vector<const game::SceneElement*> graphics_;
    std::vector<LabelAccess> labels_;
    QAccessible::Role role_ = QAccessible::Client;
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
