#pragma once

#include <QObject>
#include <QThread>

namespace mirtavel::gui {

// Whether the caller runs on the thread `object` lives on: what a window or a
// runtime object owns is touched there alone, checked with Q_ASSERT.
inline bool onOwnerThread(const QObject* object)
{
    return object->thread() == QThread::currentThread();
}

} // namespace mirtavel::gui
