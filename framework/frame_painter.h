// Paints a form's frame: borders, caption bar with the title, close box.
#pragma once

#include <QString>

class QPainter;

namespace zelvora {

class TFrameLayout;

void PaintFrame(QPainter& painter, const TFrameLayout& layout, const QString& caption, bool active);

}  // namespace zelvora
