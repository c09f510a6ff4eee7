#pragma once

#include <QScrollArea>

// A scroll area that draws nothing of its own (no frame, no background):
// only its content and its scrollers draw.
class CScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit CScrollView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
