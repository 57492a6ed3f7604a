#pragma once
// Progress bar in Qt's own look; its user sets range and value.

#include <quendix/elements/elements_component.h>

#include <QProgressBar>

namespace quendix {

class DefaultProgresBar : public QProgressBar {
    Q_OBJECT
public:
    explicit DefaultProgresBar(QWidget* parent = nullptr);
};

}  // namespace quendix
