/*
 * Lets the user add "ext" source entries, each a base folder and an extension of up to four
 * characters, to the save list, staying open until Close. The base folder box is read-only and
 * changes only through chooseBaseFolder and Dialogs::chooseFolder. Each Ok runs addEntry, which
 * joins the folder, "*." and the extension and passes the result to SourcesPage::AdBK with the
 * kind "ext", but only while roomForSource allows. The extension stays selected for the next
 * entry.
 */
#include "gui/editor/FrmAddExt.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/EditorWidgets.h"
#include "gui/editor/SourcesPage.h"
#include "gui/widgets/Dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {
constexpr qreal kBannerPoints = 13.5;
constexpr int kExtensionLength = 4;
} // namespace

FrmAddExt::FrmAddExt(SourcesPage& sources, Dialogs& dialogs, const QString& baseFolder,
                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sources(sources), m_dialogs(dialogs)
{
    setWindowTitle(text(156));
    setObjectName(QStringLiteral("FrmAddExt"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeBanner(text(213), kBannerPoints, this));

    auto* fields = new QGridLayout;
    auto* baseLabel = new QLabel(text(218), this);
    m_baseFolder = new QLineEdit(baseFolder, this);
    m_baseFolder->setObjectName(QStringLiteral("baseFolder"));
    // Chosen with the button beside it: the box looks as read-only as it is.
    m_baseFolder->setReadOnly(true);
    // Paints the box's background in the window colour so it looks as read-only as it is.
    QPalette readOnly = m_baseFolder->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    m_baseFolder->setPalette(readOnly);
    // At least 40 average characters wide, so typical folder paths show in full.
    m_baseFolder->setMinimumWidth(m_baseFolder->fontMetrics().averageCharWidth() * 40);
    setAccessibleCaption(m_baseFolder, text(218));
    baseLabel->setBuddy(m_baseFolder);
    m_chooseFolder = new QToolButton(this);
    m_chooseFolder->setObjectName(QStringLiteral("chooseBaseFolder"));
    m_chooseFolder->setIcon(standardIcon(QStyle::SP_DirOpenIcon));
    m_chooseFolder->setToolTip(text(214));
    setAccessibleCaption(m_chooseFolder, text(214));
    connect(m_chooseFolder, &QToolButton::clicked, this, &FrmAddExt::chooseBaseFolder);

    auto* extensionLabel = new QLabel(text(219), this);
    auto* mask = new QLabel(QStringLiteral("*."), this);
    m_extension = new QLineEdit(QStringLiteral("doc"), this);
    m_extension->setObjectName(QStringLiteral("extension"));
    // The box refuses a fifth character, and addEntry's selection uses the same length.
    m_extension->setMaxLength(kExtensionLength);
    // Six wide letters plus 12 pixels, a little more than the four characters allowed.
    m_extension->setMaximumWidth(
        m_extension->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 12);
    setAccessibleCaption(m_extension, text(219));
    extensionLabel->setBuddy(m_extension);
    mask->setBuddy(m_extension);
    auto* extensionRow = new QHBoxLayout;
    extensionRow->setSpacing(2);
    extensionRow->addWidget(mask);
    extensionRow->addWidget(m_extension);
    extensionRow->addStretch(1);

    fields->addWidget(baseLabel, 0, 0, 1, 2);
    fields->addWidget(m_baseFolder, 1, 0);
    fields->addWidget(m_chooseFolder, 1, 1);
    fields->addWidget(extensionLabel, 2, 0, 1, 2);
    fields->addLayout(extensionRow, 3, 0, 1, 2);
    layout->addLayout(fields);

    auto* buttons = new QDialogButtonBox(this);
    // Captions are set by number through setCaption rather than passed here.
    m_ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_close->setObjectName(QStringLiteral("close"));
    setCaption(m_ok, 215);
    setCaption(m_close, 216);
    m_ok->setDefault(true);
    // Ok adds and keeps the dialog open for the next extension; only Close ends it.
    connect(m_ok, &QPushButton::clicked, this, &FrmAddExt::addEntry);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_extension->setFocus();
    m_extension->selectAll();
}

void FrmAddExt::chooseBaseFolder()
{
    // The picker starts at the current base folder; a cancelled picker returns an empty text and
    // leaves the box unchanged.
    const QString folder = m_dialogs.chooseFolder(this, text(220), m_baseFolder->text());
    if (!folder.isEmpty())
        m_baseFolder->setText(folder);
}

void FrmAddExt::addEntry()
{
    const QString extension = m_extension->text();
    // An empty extension adds nothing and leaves Close's caption as it was.
    if (extension.isEmpty())
        return;
    // With base B and extension "pdf" the entry is withTrailingSeparator(B) + "*.pdf". AdBK is not
    // called when roomForSource reports no room.
    if (m_sources.roomForSource() && m_sources.AdBK(withTrailingSeparator(m_baseFolder->text()) +
                                                        QLatin1String("*.") + extension,
                                                    QStringLiteral("ext"))) {
        // The message appears only when both calls report true; otherwise the dialog stays silent.
        m_dialogs.message(this, QMessageBox::NoIcon, programTitle(), text(221), QMessageBox::Ok);
    }
    // After the first Ok, Close takes another caption and keeps it for the rest of the dialog.
    setCaption(m_close, 222);
    // Selects the whole extension, so the next one typed replaces it.
    m_extension->setSelection(0, kExtensionLength);
    m_extension->setFocus();
}

} // namespace mirtavel::gui
