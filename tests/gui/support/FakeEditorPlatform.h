/*
 * Stands in for the platform queries the editor makes. Each override returns its public field
 * unchanged, so a test sets the folders and drives the editor will see before opening it.
 */
#pragma once

#include "gui/editor/EditorPlatform.h"

// A computer with the folders and fixed drives a test gives it.
class FakeEditorPlatform : public mirtavel::gui::EditorPlatform
{
public:
    QString documents = QStringLiteral("/home/tester/Documents");
    QString windows = QStringLiteral("/home/tester/.wine/drive_c/windows");
    // Two fixed drives by default, the root and /data.
    QStringList drives{QStringLiteral("/"), QStringLiteral("/data")};
    QString home = QStringLiteral("/home/tester");

    QString documentsFolder() const override { return documents; }
    QString windowsFolder() const override { return windows; }
    QStringList fixedDrives() const override { return drives; }
    QString homeFolder() const override { return home; }
};
