#pragma once

#include <QString>
#include <QStringList>

namespace mirtavel {
class Clock;
class JobFiles;
} // namespace mirtavel

namespace mirtavel::gui {

class Dialogs;

// What the editor asks of the computer for its presets and pickers; tests pass
// a fake with known folders and drives.
class EditorPlatform
{
public:
    virtual ~EditorPlatform() = default;
    // The user's documents folder, or an empty text when there is none.
    virtual QString documentsFolder() const = 0;
    // The folder that stands for the Windows folder, or an empty text.
    virtual QString windowsFolder() const = 0;
    // Mount points of the fixed drives, in mount order.
    virtual QStringList fixedDrives() const = 0;
    // Where folder pickers start.
    virtual QString homeFolder() const = 0;
};

class SystemEditorPlatform final : public EditorPlatform
{
public:
    QString documentsFolder() const override;
    QString windowsFolder() const override;
    QStringList fixedDrives() const override;
    QString homeFolder() const override;
};

// What the editor works with, handed in by the window that opens it.
struct EditorServices
{
    const JobFiles& files;
    Dialogs& dialogs;
    const Clock& clock;
    const EditorPlatform& platform;
};

} // namespace mirtavel::gui
