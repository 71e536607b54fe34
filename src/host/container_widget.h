// A window's client area or a panel: paints its colour, its edge and its graphic
// elements (pictures, bevel lines, labels) in stored order, beneath its child widgets.
#pragma once

#include "game/host.h"
#include "game/scene.h"

#include <QAccessible>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <list>
#include <optional>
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

// A painted thing as assistive technology sees it: an object of its container's, made on
// first use and kept until the container goes. A label reads its caption; the host
// describes the rest (the scene's pictures, the marker, the torpedo).
struct PaintedAccess {
    const game::SceneElement* element = nullptr; // null: drawn by the host (the torpedo)
    QAccessible::Role role = QAccessible::StaticText;
    std::function<QString()> name;        // a label's caption unless given
    std::function<QString()> description; // none unless given
    std::function<QString()> text;        // what a label reads out: its caption unless given
    std::function<QRect()> area;          // in the container: the element's rectangle unless given
    std::function<bool()> present;        // in the tree at all: always unless given
    // A value between limits that the player can step (the marker).
    struct Range {
        std::function<int()> current;
        int minimum = 0, maximum = 0, step = 1;
        std::function<void(int wanted)> move;
    };
    std::optional<Range> range;
    QPointer<QWidget> labelFor; // the field whose caption it is
    QAccessible::Id id = 0;

    // What assistive technology was told last: only changes are sent.
    struct Told {
        QString name, description, text;
        QRect area;
        bool present = false, shown = false;
        int value = 0;
        friend bool operator==(const Told&, const Told&) = default;
    };
    Told told;

    QString nameNow() const;
    QString descriptionNow() const { return description ? description() : QString(); }
    QString textNow() const;
    QRect areaNow() const;
    bool presentNow() const { return !present || present(); }
    bool shownNow() const { return presentNow() && (!element || element->Visible); }
};

class ContainerWidget : public QWidget {
    Q_OBJECT
public:
    ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent);
    ~ContainerWidget() override;

    void addGraphic(const game::SceneElement* element);
    void setSurface(Surface* surface) { surface_ = surface; }
    const game::SceneElement& element() const { return self_; }

    // The container and its painted things for screen readers.
    QAccessible::Role accessibleRole() const { return role_; }
    void setAccessibleRole(QAccessible::Role role) { role_ = role; }
    // How a painted element is described; a label is described by its caption already.
    PaintedAccess& describe(const game::SceneElement& element);
    // A thing the host draws on this container that no element holds.
    PaintedAccess& addPainted(PaintedAccess access);
    // A label that is the caption of `field`: it names the field.
    void describeCaption(const game::SceneElement& label, QWidget& field);
    // The painted things in the tree now, in stored order, as children of the container.
    int accessiblePaintedCount() const;
    QAccessibleInterface* accessiblePainted(int index);
    int accessiblePaintedIndex(const QAccessibleInterface* painted) const;
    // Tells assistive technology what changed of the painted things since the last call.
    void announceChanges();
    // Says `message` through assistive technology: a notice that shows with it, which
    // screen readers speak when it shows. The last few stay in the tree, each its own
    // object: a reader that reads a notice's name late still reads its own message.
    void notify(const QString& message);
    // Paints `area` again, background first, then the graphic elements there: a line on
    // the surface inside it is gone.
    void repaintArea(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintedAccess* access(const game::SceneElement& element);
    QAccessibleInterface* accessibleOf(PaintedAccess& access);

    const game::SceneElement& self_;
    const game::SceneElement& window_;
    std::vector<const game::SceneElement*> graphics_;
    std::list<PaintedAccess> painted_; // its nodes stay put: accessible objects point at them
    QAccessible::Role role_ = QAccessible::Client;
    static constexpr std::size_t Notices = 8;
    std::array<QString, Notices> notices_;
    std::array<PaintedAccess*, Notices> noticeAccess_{};
    std::size_t nextNotice_ = 0;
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
