/*
 * Flushes the X11 connection that Qt already holds when the application runs on xcb; on other
 * platforms, the function does nothing.
 */
#include "WindowSystem.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace dbcs {

void FlushWindowSystemRequests() {
#if QT_CONFIG(xcb)
  if (!qGuiApp) return;
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
#endif
}

}  // namespace dbcs
