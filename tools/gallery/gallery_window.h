#pragma once
// One window with every widget of the kit, filled with a sample teacher, bookings and
// school weeks.

#include <QWidget>

namespace quendix::gallery {

class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget* parent = nullptr);
};

}  // namespace quendix::gallery
