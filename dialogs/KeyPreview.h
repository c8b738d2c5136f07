#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <functional>

// Sees the key presses of every control of one window before the control does, as a form
// with key preview: installed on the application, it passes on whatever the handler leaves.
class KeyPreview : public QObject {
public:
    KeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler)
        : QObject(window), window_(window), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (static_cast<QWidget*>(watched)->window() != window_)
            return false;
        return handler_(static_cast<QKeyEvent*>(event));
    }

private:
    QWidget* window_;
    std::function<bool(QKeyEvent*)> handler_;
};
