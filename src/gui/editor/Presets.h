#pragma once

#include <QString>

class QWidget;

namespace mirtavel::gui {

class Dialogs;
class EditorPlatform;
class SourcesPage;

// The ready-made job types of the preset list, in list order.
enum Preset
{
    kCustomPreset = 0,
    kRegistryPreset = 1,
    kDocumentsPreset = 2,
    kMailPreset = 3,
    kWholeComputerPreset = 4,
};

// Fills the save list for a preset, after emptying it.
class PresetFiller
{
public:
    PresetFiller(SourcesPage& sources, Dialogs& dialogs, const EditorPlatform& platform,
                 QWidget* parent);

    void apply(int preset);
    // Adds a "folder" entry for each fixed drive, at most as many as a job
    // keeps; false when there is none.
    bool GetFixed();
    // The Windows folder ending with a separator; empty, after saying so, when
    // there is none.
    QString GetWinDir();

private:
    SourcesPage& m_sources;
    Dialogs& m_dialogs;
    const EditorPlatform& m_platform;
    QWidget* m_parent;
};

} // namespace mirtavel::gui
