/*
 * Sets Qt's platform and input-method variables from the session's environment, and reports
 * whether window positions can be read.
 */
#include "platform.h"

#include <QByteArray>
#include <QGuiApplication>

void prepareDesktopEnvironment()
{
    // For example, DISPLAY=:0 with WAYLAND_DISPLAY set gives "xcb;wayland", a list that Qt tries
    // in order.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "xcb;wayland");

    if (qEnvironmentVariableIsEmpty("QT_IM_MODULE")) {
        const QByteArray modifiers = qgetenv("XMODIFIERS");
        // Both ibus and fcitx select the ibus module.
        if (modifiers.contains("@im=ibus") || modifiers.contains("@im=fcitx"))
            qputenv("QT_IM_MODULE", "ibus");
    }
}

bool windowPositionsKnown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
