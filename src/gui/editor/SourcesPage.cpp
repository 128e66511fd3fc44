/*
 * Builds the editor's sources page, which has two tabs. The save list holds up to kSlotCount
 * sources, each with its kind. The exception list holds extensions to leave out. AdBK and AdEX are
 * the way in for the buttons, for the preset filler and for the job loader, and both turn away a
 * key already listed, with a warning. sources() and exceptions() read the lists back in the order
 * shown. The job builder copies them into the job's slots from that order. The add buttons check
 * for a free slot before opening any chooser.
 */
#include "gui/editor/SourcesPage.h"

#include "core/jobs/BackUpJob.h"
#include "gui/editor/EditorPlatform.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/EditorWidgets.h"
#include "gui/editor/FileTypes.h"
#include "gui/editor/FrmAddExt.h"
#include "gui/editor/SourceListView.h"
#include "gui/widgets/Dialogs.h"

#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {

constexpr int kTooManyText = 201;
constexpr int kDuplicateText = 209;
// The box takes at most four characters; the "*." before it is a label, not part of the text.
constexpr int kExtensionBoxLength = 4;

// The filters are joined with ";;" into one filter string, and the first one matches every file.
QString addFileFilters()
{
    return QStringList{
        text(203) + QLatin1String(" (*)"),
        text(204) +
            QLatin1String(" (*.doc *.wri *.xls *.ppt *.pps *.pdf *.rtf *.txt *.csv *.html)"),
        text(205) + QLatin1String(" (*.mdb *.db *.dbf *.db2 *.inf *.txt *.xls)"),
        text(206) + QLatin1String(" (*.bmp *.gif *.jpg *.rle *.wmf)"),
        text(207) + QLatin1String(" (*.exe *.bat *.pif *.com)"),
        text(208) + QLatin1String(" (*.lnk *.url)"),
    }
        .join(QLatin1String(";;"));
}

QPushButton* makeButton(int captionText, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    setCaption(button, captionText);
    // With auto-default off, pressing Enter elsewhere on the page does not press these buttons.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// A kind other than the three known ones is shown as stored.
QString kindName(const QString& kind)
{
    if (kind == QLatin1String("folder"))
        return text(198);
    if (kind == QLatin1String("file"))
        return text(197);
    if (kind == QLatin1String("ext"))
        return text(199);
    return kind;
}

SourcesPage::SourcesPage(Dialogs& dialogs, const EditorPlatform& platform, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_platform(platform)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("sourceTabs"));
    m_tabs->addTab(makeSavePanel(), text(290).trimmed());
    m_tabs->addTab(makeExceptionPanel(), text(291).trimmed());
    layout->addWidget(m_tabs);
}

QWidget* SourcesPage::makeSavePanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QGridLayout(panel);
    // Source paths are compared exactly, so two paths that differ only in case are both accepted.
    m_saveList = new SourceListView(Qt::CaseSensitive, panel);
    m_saveList->setObjectName(QStringLiteral("saveList"));
    m_saveList->setHeaderLabels({text(422), text(293)});
    m_saveList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    m_saveList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_saveList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_saveList->header()->setStretchLastSection(false);
    setAccessibleCaption(m_saveList, text(290));

    auto* addFolderButton = makeButton(154, panel);
    auto* addFileButton = makeButton(155, panel);
    auto* addExtensionButton = makeButton(156, panel);
    auto* deleteButton = makeButton(106, panel);
    addFolderButton->setObjectName(QStringLiteral("addFolder"));
    addFileButton->setObjectName(QStringLiteral("addFile"));
    addExtensionButton->setObjectName(QStringLiteral("addExtension"));
    deleteButton->setObjectName(QStringLiteral("deleteSource"));
    connect(addFolderButton, &QPushButton::clicked, this, &SourcesPage::addFolder);
    connect(addFileButton, &QPushButton::clicked, this, &SourcesPage::addFile);
    connect(addExtensionButton, &QPushButton::clicked, this, &SourcesPage::addExtension);
    connect(deleteButton, &QPushButton::clicked, this, &SourcesPage::deleteSource);

    layout->addWidget(m_saveList, 0, 0, 5, 1);
    layout->addWidget(addFolderButton, 0, 1);
    layout->addWidget(addFileButton, 1, 1);
    layout->addWidget(addExtensionButton, 2, 1);
    layout->addWidget(deleteButton, 3, 1);
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(0, 1);
    return panel;
}

QWidget* SourcesPage::makeExceptionPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QGridLayout(panel);
    // Extensions are compared ignoring case.
    m_exceptionList = new SourceListView(Qt::CaseInsensitive, panel);
    m_exceptionList->setObjectName(QStringLiteral("exceptionList"));
    m_exceptionList->setHeaderLabels({text(294), text(293)});
    m_exceptionList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_exceptionList->header()->setStretchLastSection(true);
    setAccessibleCaption(m_exceptionList, text(291));

    auto* mask = new QLabel(QStringLiteral("*."), panel);
    m_exceptionBox = new QLineEdit(QStringLiteral("tmp"), panel);
    m_exceptionBox->setObjectName(QStringLiteral("exceptionBox"));
    m_exceptionBox->setMaxLength(kExtensionBoxLength);
    setAccessibleCaption(m_exceptionBox, text(294));
    mask->setBuddy(m_exceptionBox);
    // Lets eventFilter catch Enter typed in the box.
    m_exceptionBox->installEventFilter(this);

    m_addException = makeButton(105, panel);
    m_addException->setObjectName(QStringLiteral("addException"));
    auto* deleteButton = makeButton(106, panel);
    deleteButton->setObjectName(QStringLiteral("deleteException"));
    connect(m_addException, &QPushButton::clicked, this, &SourcesPage::addException);
    connect(deleteButton, &QPushButton::clicked, this, &SourcesPage::deleteException);
    // The add button is enabled exactly while the box has text. The box starts out holding "tmp",
    // so the button starts out enabled.
    connect(m_exceptionBox, &QLineEdit::textChanged, this,
            [this](const QString& typed) { m_addException->setEnabled(!typed.isEmpty()); });

    auto* input = new QHBoxLayout;
    input->setSpacing(2);
    input->addWidget(mask);
    input->addWidget(m_exceptionBox);
    // The width fits about six wide characters plus a margin, room for the four the box allows.
    m_exceptionBox->setMaximumWidth(
        m_exceptionBox->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 12);

    layout->addWidget(m_exceptionList, 0, 0, 4, 1);
    layout->addLayout(input, 0, 1);
    layout->addWidget(m_addException, 1, 1);
    layout->addWidget(deleteButton, 2, 1);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);
    return panel;
}

bool SourcesPage::AdBK(const QString& local, const QString& kind)
{
    // An empty kind is taken as "file". The kind is kept as the entry's data, while kindName gives
    // the text shown in column 1.
    const QString entryKind = kind.isEmpty() ? QStringLiteral("file") : kind;
    if (m_saveList->contains(local)) {
        warnDuplicate();
        return false;
    }
    // AdBK does not check the count itself; the add buttons do that first, through roomForSource.
    m_saveList->addEntry(local, kindName(entryKind), kindIcon(entryKind), entryKind);
    return true;
}

bool SourcesPage::AdEX(const QString& extension, const QString&)
{
    // The loader calls AdEX for every slot, and empty slots are skipped here without a warning.
    if (extension.isEmpty())
        return false;
    if (m_exceptionList->contains(extension)) {
        warnDuplicate();
        return false;
    }
    // No data is kept for exceptions, and every exception gets the extension icon.
    m_exceptionList->addEntry(extension, TipodoFile(extension), kindIcon(QStringLiteral("ext")));
    return true;
}

void SourcesPage::warnDuplicate()
{
    m_dialogs.message(this, QMessageBox::Warning, programTitle(), text(kDuplicateText),
                      QMessageBox::Ok);
}

void SourcesPage::clearSources()
{
    m_saveList->removeAll();
}

int SourcesPage::sourceCount() const
{
    return m_saveList->count();
}

// keys and data are read in the same shown order, so index i pairs each source with its own kind.
QList<SourceEntry> SourcesPage::sources() const
{
    QList<SourceEntry> entries;
    const QStringList keys = m_saveList->keys();
    const QStringList kinds = m_saveList->data();
    for (qsizetype i = 0; i < keys.size(); ++i)
        entries.push_back({keys.at(i), kinds.at(i)});
    return entries;
}

QStringList SourcesPage::exceptions() const
{
    return m_exceptionList->keys();
}

// When the list is full, this says so and returns false, and the caller stops before asking for a
// path.
bool SourcesPage::roomForSource()
{
    if (m_saveList->count() < kSlotCount)
        return true;
    m_dialogs.message(this, QMessageBox::NoIcon, programTitle(), text(kTooManyText),
                      QMessageBox::Ok);
    return false;
}

void SourcesPage::addFolder()
{
    if (!roomForSource())
        return;
    const QString folder = m_dialogs.chooseFolder(window(), text(200), m_platform.homeFolder());
    // A cancelled chooser gives an empty path, and nothing is added.
    if (!folder.isEmpty())
        AdBK(folder, QStringLiteral("folder"));
}

void SourcesPage::addFile()
{
    if (!roomForSource())
        return;
    // The chosen path is trimmed before the emptiness test and before it is added.
    const QString file =
        m_dialogs.openFile(window(), text(202), m_platform.homeFolder(), addFileFilters())
            .trimmed();
    if (!file.isEmpty())
        AdBK(file, QStringLiteral("file"));
}

void SourcesPage::addExtension()
{
    if (!roomForSource())
        return;
    // Room is checked once, before the dialog opens; the dialog gets this page to add to.
    FrmAddExt dialog(*this, m_dialogs, m_platform.homeFolder(), window());
    dialog.exec();
}

bool SourcesPage::askDelete()
{
    return m_dialogs.message(this, QMessageBox::Question, programTitle(), text(292),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void SourcesPage::deleteSource()
{
    // The user is asked before deleting, even when no row is selected, and in that case the
    // removal finds nothing to remove.
    if (askDelete())
        m_saveList->removeFirstSelected(kSlotCount);
}

void SourcesPage::deleteException()
{
    if (askDelete())
        m_exceptionList->removeFirstSelected(kSlotCount);
}

void SourcesPage::addException()
{
    const QString typed = m_exceptionBox->text();
    if (typed.isEmpty())
        return;
    // The job keeps 20 exceptions; a 21st would be dropped without a word.
    if (m_exceptionList->count() >= kSlotCount) {
        m_dialogs.message(this, QMessageBox::NoIcon, programTitle(), text(kTooManyText),
                          QMessageBox::Ok);
        return;
    }
    // Upper-casing stores "tmp" as "TMP", so the list shows one spelling. The duplicate check
    // would ignore case either way.
    AdEX(typed.toUpper());
    // Clearing the box also disables the add button, through the textChanged handler.
    m_exceptionBox->clear();
    // Focus goes back to the box so the next extension can be typed straight away.
    m_exceptionBox->setFocus();
}

bool SourcesPage::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the exception box adds the exception instead of moving on.
    if (watched == m_exceptionBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addException();
            // Consuming the key keeps Enter from reaching the dialog, where it could press its
            // default button.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mirtavel::gui
