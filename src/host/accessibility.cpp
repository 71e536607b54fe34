#include "host/accessibility.h"

#include "host/container_widget.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace host {
namespace {

// A painted label: its caption is its name; a clock's caption is also its value. Qt has a
// clock role, but AT-SPI knows none and would read it as "unknown".
class PaintedLabel final : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    PaintedLabel(ContainerWidget& container, int index) : container_(&container), index_(index) {}

    bool isValid() const override { return !container_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return container_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(container_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || (t == QAccessible::Value && isClock()))
            return caption();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const game::SceneElement& e = *access().element;
        return {container_->mapToGlobal(QPoint(e.Left, e.Top)), QSize(e.Width, e.Height)};
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !access().element->Visible || !container_->isVisible();
        s.readOnly = true;
        return s;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        // The relation names what the field is to the label: labelled by it.
        if (!(match & QAccessible::Labelled) || !access().labelFor)
            return {};
        return {{QAccessible::queryAccessibleInterface(access().labelFor.data()), QAccessible::Labelled}};
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface && isClock() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }

    QVariant currentValue() const override { return caption().toInt(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return access().maximum; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    bool isClock() const { return access().maximum > 0; }
    QString caption() const { return QString::fromStdString(access().element->Caption); }

    const LabelAccess& access() const { return container_->labelAccess(index_); }

    QPointer<ContainerWidget> container_;
    int index_;
};

// A window or a panel: the widget's own children follow its painted labels, as they lie
// on top of them.
class Container final : public QAccessibleWidget {
public:
    explicit Container(ContainerWidget* w) : QAccessibleWidget(w, w->accessibleRole()) {}

    int childCount() const override { return labels() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < labels())
            return index < 0 ? nullptr : self()->accessibleLabel(index);
        return QAccessibleWidget::child(index - labels());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int label = self()->accessibleLabelIndex(child); label >= 0)
            return label;
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : widget + labels();
    }

private:
    ContainerWidget* self() const { return static_cast<ContainerWidget*>(widget()); }
    int labels() const { return self()->accessibleLabelCount(); }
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

QAccessibleInterface* newLabelAccessible(ContainerWidget& container, int index)
{
    return new PaintedLabel(container, index);
}

} // namespace host
