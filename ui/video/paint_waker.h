#pragma once
// Wakes a widget's painter from any thread. At most one update is queued at a time, so a fast
// stream never floods the UI thread's event queue; the painter takes the newest picture itself.

#include <QMetaObject>
#include <QWidget>

#include <atomic>

namespace lv {

class PaintWaker {
public:
    explicit PaintWaker(QWidget* widget) : m_widget(widget) {}

    // Any thread. The queued call is dropped by Qt if the widget is gone by then.
    void wake()
    {
        if (m_pending.exchange(true, std::memory_order_acq_rel))
            return;
        QMetaObject::invokeMethod(
            m_widget,
            [this] {
                m_pending.store(false, std::memory_order_release);
                m_widget->update();
            },
            Qt::QueuedConnection);
    }

private:
    QWidget* m_widget;
    // Set by wake (any thread), cleared by the queued call on the UI thread; atomic.
    std::atomic<bool> m_pending{false};
};

}  // namespace lv
