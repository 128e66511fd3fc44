/*
 * Fills the sources page's save list for a preset picked in the editor. It asks the platform for
 * the Windows folder, the documents folder or the fixed drives, and uses the dialogs to tell the
 * user when one is missing. apply always empties the list first, so a preset replaces what was
 * listed rather than adding to it. The custom preset, and any value outside the list, leave the
 * save list empty.
 */
#include "gui/editor/Presets.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/jobs/BackUpJob.h"
#include "gui/editor/EditorPlatform.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/SourcesPage.h"
#include "gui/editor/ZipName.h"
#include "gui/widgets/Dialogs.h"

namespace mirtavel::gui {

PresetFiller::PresetFiller(SourcesPage& sources, Dialogs& dialogs, const EditorPlatform& platform,
                           QWidget* parent)
    : m_sources(sources), m_dialogs(dialogs), m_platform(platform), m_parent(parent)
{}

void PresetFiller::apply(int preset)
{
    // Cleared before the switch, so every preset, the custom one included, starts from an empty
    // save list.
    m_sources.clearSources();
    switch (preset) {
    case kRegistryPreset:
        m_sources.AdBK(GetWinDir() + QLatin1String("*.DAT"), QStringLiteral("ext"));
        break;
    case kDocumentsPreset:
        // When the platform gives no documents folder, nothing is added and nothing is said.
        if (const QString documents = m_platform.documentsFolder(); !documents.isEmpty())
            m_sources.AdBK(documents, QStringLiteral("folder"));
        break;
    case kMailPreset:
        m_sources.AdBK(GetWinDir() + QLatin1String("*.dbx"), QStringLiteral("ext"));
        break;
    case kWholeComputerPreset:
        // GetFixed has already added the drives it found; the message comes only when it found
        // none.
        if (!GetFixed())
            m_dialogs.message(m_parent, QMessageBox::NoIcon, programTitle(), text(224),
                              QMessageBox::Ok);
        break;
    default:
        break;
    }
}

bool PresetFiller::GetFixed()
{
    const QStringList drives = m_platform.fixedDrives();
    // Caps the drives added at kSlotCount. With 23 fixed drives, the first 20 are added, in the
    // order the platform gives them, and message 201 is then shown once.
    for (qsizetype i = 0; i < std::min<qsizetype>(drives.size(), kSlotCount); ++i)
        m_sources.AdBK(drives.at(i), QStringLiteral("folder"));
    // The job keeps 20 sources: say so rather than drop the rest unseen.
    if (drives.size() > kSlotCount)
        m_dialogs.message(m_parent, QMessageBox::NoIcon, programTitle(), text(201),
                          QMessageBox::Ok);
    // True whenever any drive was found, even when some of them were not added.
    return !drives.isEmpty();
}

QString PresetFiller::GetWinDir()
{
    // TrimNull is applied before the emptiness test, so the test sees the trimmed text.
    const QString folder = TrimNull(m_platform.windowsFolder());
    if (folder.isEmpty()) {
        m_dialogs.message(m_parent, QMessageBox::Critical, programTitle(), text(223),
                          QMessageBox::Ok);
        return QString();
    }
    // The separator lets callers append a pattern directly, as in GetWinDir() + "*.DAT".
    return withTrailingSeparator(folder);
}

} // namespace mirtavel::gui
