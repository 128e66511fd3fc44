/*
 * Runs the backup job editor as a six-page wizard with Cancel, Back, Next and Save buttons over a
 * stack of bannered pages. Next checks the page being left: the name on the general page, the
 * password on the ZIP page and the destination on the destination page. Next and Back both skip
 * the ZIP page for a copy, and StepT alone decides which buttons, page and first control are
 * shown. exec opens the editor only when m_loadError is empty.
 */
#include "gui/editor/FrmBackUp.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/jobs/JobName.h"
#include "gui/editor/DestinationCheck.h"
#include "gui/editor/EditorPages.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/EditorWidgets.h"
#include "gui/editor/SourceListView.h"
#include "gui/editor/SourcesPage.h"
#include "gui/editor/TimeBox.h"
#include "gui/editor/ZipName.h"
#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {
constexpr qreal kBannerPoints = 18;
constexpr int kPageCount = 6;
// The number of the message shown when the two passwords differ.
constexpr int kPasswordsDifferText = 468;
} // namespace

// connectControls makes m_presets, so applyPreset can run only after it. fitAllPages leaves the
// stack on its last page, so StepT must follow it to show m_passo's page.
FrmBackUp::FrmBackUp(const QString& nomeEdit, const EditorServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_services(services), m_nomeEdit(nomeEdit)
{
    setObjectName(QStringLiteral("FrmBackUp"));
    buildWindow();
    connectControls();
    setWindowTitle(QStringLiteral("Backup : ") + m_general->nameBox->text());
    applyPreset(kCustomPreset);
    LoadBK();
    fitAllPages();
    StepT(m_passo);
    m_zip->updateLevelLabels();
}

FrmBackUp::~FrmBackUp() = default;

// Shows each page in turn and keeps the widest width and tallest height found. Pages asking for
// 500x300 and 420x380 give 500x380 as both the minimum and the starting size.
void FrmBackUp::fitAllPages()
{
    // The window keeps one size on every page: the largest any page asks for.
    QSize largest;
    for (int page = 0; page < kPageCount; ++page) {
        m_pages->setCurrentIndex(page);
        // Activating the layout first makes sizeHint reflect the page just shown.
        layout()->activate();
        largest = largest.expandedTo(sizeHint());
    }
    setMinimumSize(largest);
    resize(largest);
}

void FrmBackUp::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_general = new GeneralPage(this);
    m_sources = new SourcesPage(m_services.dialogs, m_services.platform, this);
    m_destination = new DestinationPage(this);
    m_zip = new ZipOptionsPage(this);
    m_schedule = new SchedulePage(this);
    m_advanced = new AdvancedPage(this);
    m_pages->addWidget(pageWithBanner(m_general, 152));
    m_pages->addWidget(pageWithBanner(m_sources, 153));
    m_pages->addWidget(pageWithBanner(m_destination, 157));
    m_pages->addWidget(pageWithBanner(m_zip, 165));
    m_pages->addWidget(pageWithBanner(m_schedule, 167));
    m_pages->addWidget(pageWithBanner(m_advanced, 185));
    // Ordered by page index, because StepT focuses m_firstControls[m_passo].
    m_firstControls = {m_general->nameBox, m_sources->saveList(), m_destination->operationList,
                       m_zip->passwordBox, m_schedule->startList, m_advanced->logLevels[1]};
    // Wrapped explanations need a width to wrap to.
    m_pages->setMinimumWidth(fontMetrics().averageCharWidth() * 72);
    layout->addWidget(m_pages, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    const auto makeButton = [this](int caption, const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        setCaption(button, caption);
        return button;
    };
    m_cancel = makeButton(141, "cancel");
    m_back = makeButton(142, "back");
    m_next = makeButton(143, "next");
    // Save stands where Next stood: Next is hidden whenever Save is shown.
    m_save = makeButton(144, "save");
    // Cancel and Back never become the default, so Enter goes to the Next or Save button that
    // StepT marks.
    m_cancel->setAutoDefault(false);
    m_back->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
}

QWidget* FrmBackUp::pageWithBanner(QWidget* page, int bannerText)
{
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeBanner(text(bannerText), kBannerPoints, holder));
    layout->addSpacing(layout->spacing() * 2);
    layout->addWidget(page, 1);
    return holder;
}

void FrmBackUp::connectControls()
{
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_back, &QPushButton::clicked, this, &FrmBackUp::back);
    connect(m_next, &QPushButton::clicked, this, &FrmBackUp::next);
    connect(m_save, &QPushButton::clicked, this, &FrmBackUp::save);
    connect(m_destination->browseButton, &QPushButton::clicked, this, &FrmBackUp::browse);
    connect(m_general->nameBox, &QLineEdit::textChanged, this,
            [this](const QString& name) { setWindowTitle(QStringLiteral("Backup : ") + name); });
    // activated fires only on the user's choice and not on setCurrentIndex from code, so loading a
    // job applies no preset.
    connect(m_general->presetList, &QComboBox::activated, this, &FrmBackUp::applyPreset);
    // The filter watches the time box's focus-out to run checkTimeBox.
    m_schedule->timeBox->installEventFilter(this);
    // Made here because it needs the sources page that buildWindow created.
    m_presets.emplace(*m_sources, m_services.dialogs, m_services.platform, this);
}

void FrmBackUp::StepT(int passo)
{
    // Out-of-range steps are clamped to the page range: 9 becomes the last page and -1 the first.
    m_passo = std::clamp(passo, 0, kPageCount - 1);
    m_back->setVisible(m_passo != kGeneralPage);
    m_save->setVisible(m_passo == kAdvancedPage);
    // isVisibleTo rather than isVisible, because in the constructor the dialog is not shown yet
    // and isVisible would report false for every button.
    m_next->setVisible(!m_save->isVisibleTo(this));
    (m_passo == kAdvancedPage ? m_save : m_next)->setDefault(true);
    m_pages->setCurrentIndex(m_passo);
    // The keyboard starts on the page's first control.
    if (m_passo == kSourcesPage && m_sources->tabs()->currentIndex() != 0)
        m_sources->exceptionList()->setFocus();
    else
        m_firstControls[m_passo]->setFocus();
}

void FrmBackUp::next()
{
    const int from = m_passo;
    int to = std::min(from + 1, kPageCount - 1);
    // A blank or refused name stops Next with the general page still showing.
    if (from == kGeneralPage) {
        if (m_general->nameBox->text().trimmed().isEmpty()) {
            message(QMessageBox::Information, text(212));
            m_general->nameBox->setFocus();
            return;
        }
        if (nameRefused())
            return;
    }
    // Both password checks run only when leaving the ZIP page; each shows its own warning and
    // keeps that page.
    if (from == kZipPage && (passwordTooShort() || passwordsDiffer()))
        return;
    // A copy arriving with an empty destination gets the default folder; a ZIP job gets no
    // default.
    if (to == kDestinationPage && isCopy() && m_destination->destinationBox->text().isEmpty())
        m_destination->destinationBox->setText(defaultDestination());
    // For a copy, Next goes from the destination page straight to the schedule page.
    if (to == kZipPage && isCopy())
        to = kSchedulePage;
    if (from == kDestinationPage) {
        // An empty destination keeps the user on that page. A destination inside a source only
        // warns, and Next still moves on.
        if (m_destination->destinationBox->text().isEmpty()) {
            message(QMessageBox::Warning, text(231));
            to = kDestinationPage;
        } else {
            warnIfDestinationInsideSource();
        }
    }
    StepT(to);
}

void FrmBackUp::back()
{
    int to = std::max(m_passo - 1, 0);
    // Mirrors next(): for a copy, Back from the schedule page returns to the destination page.
    if (to == kZipPage && isCopy())
        to = kDestinationPage;
    StepT(to);
}

bool FrmBackUp::isCopy() const
{
    return m_destination->operationList->currentIndex() == 0;
}

QString FrmBackUp::defaultDestination() const
{
    const QString documents = m_services.platform.documentsFolder();
    return withTrailingSeparator(withTrailingSeparator(documents) + text(225));
}

bool FrmBackUp::passwordTooShort()
{
    // The archive would be made without a password: say so before the user relies on it.
    const qsizetype length = m_zip->passwordBox->text().size();
    // An empty password is allowed; only a length from 1 up to kShortestZipPassword minus one is
    // refused.
    if (length == 0 || length >= kShortestZipPassword)
        return false;
    message(QMessageBox::Warning,
            editorText(EditorText::PasswordTooShort).arg(kShortestZipPassword));
    m_zip->passwordBox->setFocus();
    return true;
}

bool FrmBackUp::nameRefused()
{
    const QString name = m_general->nameBox->text().trimmed();
    if (jobNameProblem(name).isEmpty())
        return false;
    message(QMessageBox::Warning, editorText(EditorText::NameCannotBeFileName).arg(name));
    // Focus moves only when the general page is showing, so a call from another page leaves the
    // focus where it is.
    if (m_passo == kGeneralPage)
        m_general->nameBox->setFocus();
    return true;
}

bool FrmBackUp::passwordsDiffer()
{
    // An exact comparison, so two empty boxes match. On a mismatch only the confirmation is
    // cleared for retyping.
    if (m_zip->passwordBox->text() == m_zip->confirmBox->text())
        return false;
    message(QMessageBox::Warning, text(kPasswordsDifferText));
    m_zip->confirmBox->clear();
    m_zip->confirmBox->setFocus();
    return true;
}

void FrmBackUp::warnIfDestinationInsideSource()
{
    const QString destination = m_destination->destinationBox->text();
    // The ZIP flag is the opposite of isCopy, so for an archive the folder that holds the archive
    // counts.
    const QString holder = sourceHoldingDestination(destination, !isCopy(), m_sources->sources(),
                                                    m_services.platform.documentsFolder());
    if (!holder.isEmpty())
        message(QMessageBox::Warning,
                editorText(EditorText::DestinationInsideSource).arg(destination, holder));
}

void FrmBackUp::browse()
{
    // A ZIP job picks an archive file starting in the documents folder; a copy picks a folder
    // starting in the home folder.
    if (!isCopy()) {
        const QString zip =
            GetZIPName(m_services.dialogs, this, m_services.platform.documentsFolder());
        if (!zip.isEmpty())
            m_destination->destinationBox->setText(zip);
        return;
    }
    const QString folder =
        m_services.dialogs.chooseFolder(this, text(200), m_services.platform.homeFolder());
    if (!folder.isEmpty())
        m_destination->destinationBox->setText(withTrailingSeparator(folder));
}

void FrmBackUp::applyPreset(int preset)
{
    // The preset's own text names the job only when the name box is empty, so a typed or loaded
    // name is kept.
    if (m_general->nameBox->text().isEmpty())
        m_general->nameBox->setText(m_general->presetList->itemText(preset));
    m_presets->apply(preset);
}

void FrmBackUp::checkTimeBox()
{
    // Interval schedules ignore the time box.
    if (!m_schedule->byTime->isChecked())
        return;
    const TimeBoxResult result = timeBoxRule(m_schedule->timeBox->text());
    if (result.beep)
        QApplication::beep();
    // The box is rewritten only when the rule changed the text.
    if (result.text != m_schedule->timeBox->text())
        m_schedule->timeBox->setText(result.text);
}

bool FrmBackUp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_schedule->timeBox && event->type() == QEvent::FocusOut)
        checkTimeBox();
    // Every event, including the focus-out, still goes on to the normal handling.
    return QDialog::eventFilter(watched, event);
}

void FrmBackUp::message(QMessageBox::Icon icon, const QString& shown)
{
    // Every editor message goes through the Dialogs service with the program title and a single Ok
    // button.
    m_services.dialogs.message(this, icon, programTitle(), shown, QMessageBox::Ok);
}

int FrmBackUp::exec()
{
    // A job that could not be loaded shows the reason and returns Rejected without opening the
    // editor.
    if (!m_loadError.isEmpty()) {
        message(QMessageBox::Critical, editorText(EditorText::CannotOpenJob).arg(m_loadError));
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

} // namespace mirtavel::gui
