#include "host/container_widget.h"

#include "host/accessibility.h"
#include "host/look.h"

#include <QAccessibleValueInterface>
#include <QCloseEvent>
#include <QPainter>

namespace host {
namespace {

QColor system(game::SystemColor c)
{
    return toQColor(game::Color{0, 0, 0, c});
}

// Edge lines of a 3-D frame inside r: top row and left column in one colour, bottom row
// and right column in the other, the second drawn over the first at the corners.
void frame3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 1, 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

void drawGraphic(QPainter& p, const game::SceneElement& e, const game::SceneElement& window, const QColor& background)
{
    const QRect r(e.Left, e.Top, e.Width, e.Height);
    switch (e.kind) {
    case game::Kind::Picture: {
        const QImage& image = picture(e.Bitmap);
        if (image.isNull())
            p.fillRect(r, Qt::lightGray);
        else
            p.drawImage(QPoint(e.Left, e.Top), image);
        break;
    }
    case game::Kind::BevelLine:
        frame3D(p, r, system(game::SystemColor::BtnShadow), system(game::SystemColor::BtnHighlight));
        break;
    case game::Kind::Label: {
        const game::Font& font = effectiveFont(e, window);
        const QFont qfont = toQFont(font);
        p.fillRect(r, background);
        p.setFont(qfont);
        p.setPen(toQColor(font.color));
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawText(QPoint(e.Left, e.Top + lineMetrics(qfont).ascent), QString::fromStdString(e.Caption));
        p.restore();
        break;
    }
    default:
        break;
    }
}

} // namespace

void Surface::wipe(const QRect& area)
{
    for (Stroke& stroke : strokes)
        std::erase_if(stroke.pixels, [&](const game::Point& p) { return area.contains(p.x, p.y); });
    std::erase_if(strokes, [](const Stroke& stroke) { return stroke.pixels.empty(); });
}

ContainerWidget::ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent)
    : QWidget(parent), self_(self), window_(window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ContainerWidget::~ContainerWidget()
{
    for (const LabelAccess& label : labels_)
        if (label.id)
            QAccessible::deleteAccessibleInterface(label.id);
}

LabelAccess* ContainerWidget::access(const game::SceneElement& label)
{
    for (LabelAccess& a : labels_)
        if (a.element == &label)
            return &a;
    return nullptr;
}

void ContainerWidget::describeClock(const game::SceneElement& label, int maximum)
{
    if (LabelAccess* a = access(label))
        a->maximum = maximum;
}

void ContainerWidget::describeCaption(const game::SceneElement& label, QWidget& field)
{
    if (LabelAccess* a = access(label)) {
        a->labelFor = &field;
        field.setAccessibleName(QString::fromStdString(label.Caption));
    }
}

QAccessibleInterface* ContainerWidget::accessibleLabel(int index)
{
    if (index < 0 || index >= accessibleLabelCount())
        return nullptr;
    // The accessibility cache owns the object; its id is what screen readers hold on to.
    LabelAccess& a = labels_[static_cast<std::size_t>(index)];
    if (!a.id)
        a.id = QAccessible::registerAccessibleInterface(newLabelAccessible(*this, index));
    return QAccessible::accessibleInterface(a.id);
}

int ContainerWidget::accessibleLabelIndex(const QAccessibleInterface* label) const
{
    for (std::size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i].id && QAccessible::accessibleInterface(labels_[i].id) == label)
            return static_cast<int>(i);
    return -1;
}

void ContainerWidget::announceLabel(const game::SceneElement& label)
{
    const LabelAccess* a = access(label);
    if (!a)
        return;
    QAccessibleInterface* iface = accessibleLabel(static_cast<int>(a - labels_.data()));
    QAccessibleEvent name(iface, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    if (QAccessibleValueInterface* value = iface->valueInterface()) {
        QAccessibleValueChangeEvent changed(iface, value->currentValue());
        QAccessible::updateAccessibility(&changed);
    }
}

void ContainerWidget::addGraphic(const game::SceneElement* element)
{
    graphics_.push_back(element);
    if (element->kind == game::Kind::Label) {
        LabelAccess label;
        label.element = element;
        labels_.push_back(label);
    }
}

void ContainerWidget::repaintArea(const QRect& area)
{
    if (surface_)
        surface_->wipe(area);
    update(area);
}

void ContainerWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // On a display scaled above one device pixel per pixel the scene scales as a whole:
    // pictures are enlarged pixel for pixel, never smoothed.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setClipRegion(event->region());
    const QColor background = toQColor(self_.color);
    p.fillRect(rect(), background);
    if (self_.kind == game::Kind::Panel)
        frame3D(p, rect(), system(game::SystemColor::BtnHighlight), system(game::SystemColor::BtnShadow));
    for (const game::SceneElement* e : graphics_)
        if (e->Visible)
            drawGraphic(p, *e, window_, background);
    // The lines still on the surface: drawn after the pictures that they lie over.
    if (surface_)
        for (const auto& stroke : surface_->strokes)
            for (const game::Point& px : stroke.pixels)
                p.fillRect(px.x, px.y, 1, 1, stroke.color);
}

void WindowWidget::setVisible(bool visible)
{
    ContainerWidget::setVisible(visible);
    // The keyboard plays the game from the start: the focused button shows its ring
    // before any Tab, as a plain Enter already presses it. Qt clears this on every show.
    if (visible)
        setAttribute(Qt::WA_KeyboardFocusChange);
}

void WindowWidget::closeEvent(QCloseEvent* event)
{
    // The window only hides or quits through the game's own rules.
    event->ignore();
    if (onClose)
        onClose();
}

} // namespace host
