#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

// Saves what a window shows as a PNG among the test artifacts of the build
// folder, to be looked at; true when written.
inline bool saveScreenshot(QWidget* window, const QString& name)
{
    QApplication::processEvents(); // pending layouts first
    const QString folder = QStringLiteral(MIRTAVEL_ARTIFACTS_DIR);
    QDir().mkpath(folder);
    return window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
