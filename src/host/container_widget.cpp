/*
 * Paints a container's background, edge and graphic elements, and keeps a second list of painted
 * things that screen readers see as its children. The order in which elements are added decides
 * both what covers what and where an accessible entry sits. An entry works out its name, text,
 * area and visibility on demand and remembers what was told last, so announceChanges can compare
 * the two and send events for the differences alone. Lines drawn over the pictures live in a
 * Surface, which paintEvent reads and repaintArea trims.
 */
#include "host/container_widget.h"

#include "host/accessibility.h"
#include "host/look.h"

#include <QAccessibleValueInterface>
#include <QCloseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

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
    // With a width of 10 from x 0, the top row covers x 0 to 8 and the bottom row x 1 to 9: the
    // bottom-left pixel keeps topLeft, and the top-right pixel takes bottomRight.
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
        // Shadow above and highlight below, the reverse of a panel's edge in paintEvent, so the
        // frame looks sunken.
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
        // drawText takes the baseline, not the top of the text, hence the added ascent. The clip
        // intersects the one paintEvent set, so a long caption stays inside both the label and the
        // area being repainted.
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
    // Runs after the pixels are gone, so a stroke that lost its last pixel does not linger as an
    // empty entry.
    std::erase_if(strokes, [](const Stroke& stroke) { return stroke.pixels.empty(); });
}

ContainerWidget::ContainerWidget(const game::SceneElement& self, const game::SceneElement& window, QWidget* parent)
    : QWidget(parent), self_(self), window_(window)
{
    // Qt does not clear the background before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString PaintedAccess::nameNow() const
{
    if (name)
        return name();
    return element ? QString::fromStdString(element->Caption) : QString();
}

QString PaintedAccess::textNow() const
{
    if (text)
        return text();
    return element && element->kind == game::Kind::Label ? QString::fromStdString(element->Caption) : QString();
}

QRect PaintedAccess::areaNow() const
{
    if (area)
        return area();
    return element ? QRect(element->Left, element->Top, element->Width, element->Height) : QRect();
}

ContainerWidget::~ContainerWidget()
{
    // The accessible objects point at the nodes of painted_, so they have to go before the list
    // does. An id of 0 means that none was registered.
    for (const PaintedAccess& p : painted_)
        if (p.id)
            QAccessible::deleteAccessibleInterface(p.id);
}

PaintedAccess* ContainerWidget::access(const game::SceneElement& element)
{
    for (PaintedAccess& a : painted_)
        if (a.element == &element)
            return &a;
    return nullptr;
}

// Returns the existing entry or adds one with defaults. The reference stays valid as the list
// grows. What the caller sets on it afterwards differs from the stored told state, so the next
// announceChanges reports it.
PaintedAccess& ContainerWidget::describe(const game::SceneElement& element)
{
    if (PaintedAccess* a = access(element))
        return *a;
    PaintedAccess a;
    a.element = &element;
    return addPainted(std::move(a));
}

PaintedAccess& ContainerWidget::addPainted(PaintedAccess access)
{
    // Stored order, as they are painted; the host's own drawings come last, on top.
    auto at = painted_.end();
    if (access.element) {
        auto later = std::find(graphics_.begin(), graphics_.end(), access.element);
        // Finds the first entry that has no element or whose element does not come before this one
        // in graphics_. With graphics A, B, C and entries A, C, adding B stops at C and inserts
        // before it.
        at = std::find_if(painted_.begin(), painted_.end(), [&](const PaintedAccess& p) {
            return !p.element || std::find(graphics_.begin(), later, p.element) == later;
        });
    }
    PaintedAccess& added = *painted_.insert(at, std::move(access));
    // The starting state counts as already told, so adding an entry sends no event by itself.
    added.told = {added.nameNow(),
                  added.descriptionNow(),
                  added.textNow(),
                  added.areaNow(),
                  added.presentNow(),
                  added.shownNow(),
                  added.range ? added.range->current() : 0};
    return added;
}

void ContainerWidget::describeCaption(const game::SceneElement& label, QWidget& field)
{
    // A label gets its entry in addGraphic, so that call has to come first; without an entry the
    // field stays unnamed. The caption is copied here, and a later change of it does not reach the
    // field.
    if (PaintedAccess* a = access(label)) {
        a->labelFor = &field;
        field.setAccessibleName(QString::fromStdString(label.Caption));
    }
}

QAccessibleInterface* ContainerWidget::accessibleOf(PaintedAccess& a)
{
    // The accessibility cache owns the object; its id is what screen readers hold on to.
    if (!a.id)
        a.id = QAccessible::registerAccessibleInterface(newPaintedAccessible(*this, a));
    return QAccessible::accessibleInterface(a.id);
}

int ContainerWidget::accessiblePaintedCount() const
{
    return static_cast<int>(
        std::count_if(painted_.begin(), painted_.end(), [](const auto& p) { return p.presentNow(); }));
}

QAccessibleInterface* ContainerWidget::accessiblePainted(int index)
{
    for (PaintedAccess& p : painted_)
        if (p.presentNow() && index-- == 0)
            return accessibleOf(p);
    return nullptr;
}

int ContainerWidget::accessiblePaintedIndex(const QAccessibleInterface* painted) const
{
    int index = 0;
    for (const PaintedAccess& p : painted_) {
        if (!p.presentNow())
            continue;
        // An entry without an id has no object yet and cannot match, but it still counts towards
        // the index, which keeps this the inverse of accessiblePainted.
        if (p.id && QAccessible::accessibleInterface(p.id) == painted)
            return index;
        ++index;
    }
    return -1;
}

void ContainerWidget::notify(const QString& message)
{
    // The slots are used in turn: with eight of them, the ninth message replaces the first.
    const std::size_t slot = nextNotice_++ % Notices;
    if (!noticeAccess_[slot]) {
        PaintedAccess notice;
        notice.role = QAccessible::Notification;
        // The functions read the slot when called, so one entry serves each later message in that
        // slot.
        notice.name = [this, slot] { return notices_[slot]; };
        notice.present = [this, slot] { return !notices_[slot].isEmpty(); };
        noticeAccess_[slot] = &addPainted(std::move(notice));
    }
    // Set after the entry was added with an empty slot, so announceChanges sees a new notice go
    // from absent to present and reports its creation before the show event below.
    notices_[slot] = message;
    announceChanges();
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(accessibleOf(*noticeAccess_[slot]), QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void ContainerWidget::announceChanges()
{
    for (PaintedAccess& a : painted_) {
        const PaintedAccess::Told now{a.nameNow(),
                                      a.descriptionNow(),
                                      a.textNow(),
                                      a.areaNow(),
                                      a.presentNow(),
                                      a.shownNow(),
                                      a.range ? a.range->current() : 0};
        // Stored before the activity check: a change made while no assistive technology listens is
        // taken as told and is not sent later.
        const PaintedAccess::Told was = std::exchange(a.told, now);
        if (now == was || !QAccessible::isActive())
            continue;
        QAccessibleInterface* iface = accessibleOf(a);
        auto send = [&](QAccessible::Event type) {
            QAccessibleEvent event(iface, type);
            QAccessible::updateAccessibility(&event);
        };
        if (now.present != was.present)
            send(now.present ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
        if (now.name != was.name)
            send(QAccessible::NameChanged);
        if (now.description != was.description)
            send(QAccessible::DescriptionChanged);
        if (now.text != was.text) {
            // The whole text is replaced, from position 0, without searching for the part that
            // differs.
            QAccessibleTextUpdateEvent event(iface, 0, was.text, now.text);
            QAccessible::updateAccessibility(&event);
        }
        if (now.area != was.area)
            send(QAccessible::LocationChanged);
        if (now.shown != was.shown) {
            QAccessible::State changed;
            // In this event a set flag means that the state changed, not that the thing is now
            // invisible.
            changed.invisible = true;
            QAccessibleStateChangeEvent event(iface, changed);
            QAccessible::updateAccessibility(&event);
        }
        if (now.value != was.value) {
            QAccessibleValueChangeEvent event(iface, now.value);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ContainerWidget::addGraphic(const game::SceneElement* element)
{
    // Only the pointer is kept, so the element has to outlive this widget.
    graphics_.push_back(element);
    if (element->kind == game::Kind::Label)
        describe(*element);
}

void ContainerWidget::repaintArea(const QRect& area)
{
    // The pixels have to leave the surface itself, since paintEvent draws whatever strokes it
    // still holds.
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
    // The edge goes under the graphics, so a picture reaching to the border covers it.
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
    // Without a handler a close request has no effect, as the event is already ignored.
    if (onClose)
        onClose();
}

} // namespace host
