#include "host/accessibility.h"

#include "host/container_widget.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace host {
namespace {

// A painted thing: a label reads its caption as its text; the marker is a value the
// player can step. The clock has no value: Qt would give a value Increase and Decrease
// actions, and the clock cannot take them.
class PaintedThing final : public QAccessibleInterface,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface {
public:
    PaintedThing(ContainerWidget& container, const PaintedAccess& access) : container_(&container), access_(access) {}

    bool isValid() const override { return !container_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return container_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(container_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return access_.role; }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return access_.nameNow();
        case QAccessible::Description:
            return access_.descriptionNow();
        case QAccessible::Value:
            return access_.range ? QString::number(access_.range->current()) : access_.textNow();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QRect area = access_.areaNow();
        return {container_->mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !access_.shownNow() || !container_->isVisible();
        s.readOnly = !access_.range;
        return s;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        // The relation names what the field is to the label: labelled by it.
        if (!(match & QAccessible::Labelled) || !access_.labelFor)
            return {};
        return {{QAccessible::queryAccessibleInterface(access_.labelFor.data()), QAccessible::Labelled}};
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && access_.range)
            return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface && hasText())
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // The value: Qt's Increase and Decrease ask for one step more or less.
    QVariant currentValue() const override { return access_.range->current(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (access_.range->move)
            access_.range->move(value.toInt());
    }
    QVariant maximumValue() const override { return access_.range->maximum; }
    QVariant minimumValue() const override { return access_.range->minimum; }
    QVariant minimumStepSize() const override { return access_.range->step; }

    // The text: read only, with no caret and no selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return access_.textNow().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(access_.textNow().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    bool hasText() const { return access_.role == QAccessible::StaticText; }

    QPointer<ContainerWidget> container_;
    const PaintedAccess& access_; // a node of the container's, which outlives this object's use
};

// A window or a panel: the widget's own children follow its painted things, as they lie
// on top of them. A child widget the layout hides for good (the torpedo's field) is left
// out.
class Container final : public QAccessibleWidget {
public:
    explicit Container(ContainerWidget* w) : QAccessibleWidget(w, w->accessibleRole()) {}

    int childCount() const override { return painted() + static_cast<int>(widgets().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < painted())
            return self()->accessiblePainted(index);
        const QList<QWidget*> children = widgets();
        index -= painted();
        return index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int thing = self()->accessiblePaintedIndex(child); thing >= 0)
            return thing;
        const auto widget = child ? widgets().indexOf(qobject_cast<QWidget*>(child->object())) : -1;
        return widget < 0 ? -1 : static_cast<int>(widget) + painted();
    }

private:
    ContainerWidget* self() const { return static_cast<ContainerWidget*>(widget()); }
    int painted() const { return self()->accessiblePaintedCount(); }
    QList<QWidget*> widgets() const
    {
        QList<QWidget*> shown;
        for (QWidget* w : self()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && !w->isHidden())
                shown.push_back(w);
        return shown;
    }
};

QAccessibleInterface* containerFactory(const QString&, QObject* object)
{
    if (auto* container = qobject_cast<ContainerWidget*>(object))
        return new Container(container);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(containerFactory);
}

QAccessibleInterface* newPaintedAccessible(ContainerWidget& container, const PaintedAccess& access)
{
    return new PaintedThing(container, access);
}

} // namespace host
