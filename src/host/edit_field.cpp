#include "host/edit_field.h"

#include <QPainter>

namespace host {
namespace {

// One ring of a 3-D edge: top row and left column in one colour, bottom row and right
// column in the other. Filled rectangles, not lines, so the edge scales with the display.
void ring(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

} // namespace

EditField::EditField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(Edge + 1, Edge, Edge + 1, Edge);
    // The selection shows only while the field has the focus, also when its window is
    // inactive.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
}

void EditField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QPalette& p = palette();
    // Sunken: shadow over highlight outside, dark shadow over face inside.
    ring(painter, rect(), p.color(QPalette::Dark), p.color(QPalette::Light));
    ring(painter, rect().adjusted(1, 1, -1, -1), p.color(QPalette::Shadow), p.color(QPalette::Midlight));
}

} // namespace host
