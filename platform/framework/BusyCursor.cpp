/*
 * Sets Qt's override wait cursor only when a GUI application exists and this is its thread; the
 * destructor undoes only that.
 */
#include "BusyCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

BusyCursor::BusyCursor() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    set_ = true;
}

BusyCursor::~BusyCursor() {
    if (set_) QGuiApplication::restoreOverrideCursor();
}
