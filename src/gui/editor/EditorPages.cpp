/*
 * Builds the job editor's pages other than the source lists: general, destination, ZIP options,
 * schedule and advanced, plus the one-line comment box the ZIP page uses. Each page constructor
 * stacks explanation rows from makeExplanation and its controls in a margin-free vertical layout.
 * It gives each control an object name and an accessible caption, sets the default choices, and
 * exposes the controls as public pointers for the editor to read and set. The only behaviour wired
 * here changes what a page itself shows: the copy-only choice, the hold-to-show password, the bold
 * level label and the schedule fields.
 */
#include "gui/editor/EditorPages.h"

#include "core/platform/SecretMemory.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/EditorWidgets.h"
#include "gui/editor/TimeBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {

// Takes the theme's icon of that name, and falls back to the style's standard picture when the
// theme has none.
QIcon pageIcon(const char* themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), standardIcon(fallback));
}

// The built-in style has no picture of these that reads well at this size.
QIcon pageIcon(const char* themeName, const char* ownPicture)
{
    // The fallback is a picture from the program's own resources under ":/icons/", so a theme
    // without the named icon still shows something fitting.
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/icons/") + QLatin1String(ownPicture)));
}

// Adds the numbered texts in the order given, so item index i holds texts[i]; callers rely on
// these indexes, as FrmBackUp::isCopy does with index 0 of the operation list.
QComboBox* makeList(const QList<int>& texts, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    for (const int number : texts)
        list->addItem(text(number));
    setAccessibleCaption(list, accessibleName);
    return list;
}

// No margins, because the dialog's own layout and FrmBackUp::pageWithBanner, also margin-free,
// already place the page under its banner.
QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = pageLayout(this);
    layout->addWidget(makeExplanation(
        pageIcon("dialog-information", QStyle::SP_MessageBoxInformation), text(145), this));
    // Five presets; the index the user activates goes straight to FrmBackUp::applyPreset, so the
    // order of these texts is the order of the presets.
    presetList = makeList({147, 148, 149, 150, 151}, text(293), this);
    presetList->setObjectName(QStringLiteral("presetList"));
    layout->addWidget(presetList);
    // Twice the usual spacing separates the preset choice from the name below it.
    layout->addSpacing(layout->spacing() * 2);
    layout->addWidget(makeExplanation(QIcon(), text(146), this));
    // The name starts with a default text, so FrmBackUp::applyPreset, which fills the name only
    // when it is empty, keeps it until the user clears the box.
    nameBox = new QLineEdit(text(196), this);
    nameBox->setObjectName(QStringLiteral("nameBox"));
    setAccessibleCaption(nameBox, text(129));
    layout->addWidget(nameBox);
    layout->addStretch(1);
}

DestinationPage::DestinationPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = pageLayout(this);
    layout->addWidget(
        makeExplanation(pageIcon("drive-harddisk", "destination.svg"), text(158), this));
    operationList = makeList({159, 160}, text(158), this);
    operationList->setObjectName(QStringLiteral("operationList"));
    // Index 1 is not a copy by FrmBackUp::isCopy, so a new job starts as a ZIP archive.
    operationList->setCurrentIndex(1);
    layout->addWidget(operationList);
    layout->addSpacing(layout->spacing() * 2);
    layout->addWidget(makeExplanation(QIcon(), text(163), this));
    auto* row = new QHBoxLayout;
    destinationBox = new QLineEdit(this);
    destinationBox->setObjectName(QStringLiteral("destinationBox"));
    setAccessibleCaption(destinationBox, text(157));
    browseButton = new QPushButton(this);
    browseButton->setObjectName(QStringLiteral("browse"));
    browseButton->setAutoDefault(false);
    setCaption(browseButton, 164);
    // Stretch 1 gives the box the row's spare width, and the button keeps its natural size.
    row->addWidget(destinationBox, 1);
    row->addWidget(browseButton);
    layout->addLayout(row);
    onlyChangedBox = new QCheckBox(editorText(EditorText::CopyOnlyChanged), this);
    onlyChangedBox->setObjectName(QStringLiteral("onlyChangedBox"));
    onlyChangedBox->setToolTip(editorText(EditorText::CopyOnlyChangedTip));
    setAccessibleCaption(onlyChangedBox, editorText(EditorText::CopyOnlyChanged));
    // By default a copy skips files whose copy already matches.
    onlyChangedBox->setChecked(true);
    layout->addWidget(onlyChangedBox);
    // An archive holds every file at every run: the choice is a copy's.
    const auto showChoice = [this](int operation) { onlyChangedBox->setVisible(operation == 0); };
    // currentIndexChanged fires for changes made in code as well, so loading a job also updates
    // the box.
    connect(operationList, &QComboBox::currentIndexChanged, this, showChoice);
    // Called once by hand because the index was set before the connection. With the default index
    // 1 the box starts hidden.
    showChoice(operationList->currentIndex());
    layout->addStretch(1);
}

CommentBox::CommentBox(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    // Tab moves to the next control instead of typing a tab, so the page can still be left by
    // keyboard.
    setTabChangesFocus(true);
    // Checked after every change, whether typed, pasted or set from code, so no path can leave
    // more than m_maxLength characters.
    connect(this, &QPlainTextEdit::textChanged, this, &CommentBox::cutToLength);
}

// Because the Return or Enter event is accepted here, it is neither typed nor passed on to the
// dialog. Every other key behaves as in a plain text edit.
void CommentBox::keyPressEvent(QKeyEvent* event)
{
    // One line per key in the job file: no line breaks.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CommentBox::insertFromMimeData(const QMimeData* source)
{
    QString pasted = source->text();
    // "\r\n" is replaced before the single characters, so "a\r\nb" becomes "a b" and not "a  b".
    pasted.replace(QLatin1String("\r\n"), QLatin1String(" "));
    pasted.replace(QLatin1Char('\n'), QLatin1Char(' '));
    pasted.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The insertion fires textChanged, so cutToLength trims an overlong paste.
    insertPlainText(pasted);
}

// Keeps the first m_maxLength characters: with 250 allowed and 260 present, the last 10 go, even
// when the paste was in the middle.
void CommentBox::cutToLength()
{
    const QString all = toPlainText();
    if (all.size() <= m_maxLength)
        return;
    // Blocks textChanged while setPlainText runs, so this slot is not entered again for its own
    // change.
    const QSignalBlocker quiet(this);
    setPlainText(all.left(m_maxLength));
    // setPlainText leaves the cursor at the start; it is moved back to the end where typing goes
    // on.
    moveCursor(QTextCursor::End);
}

ZipOptionsPage::ZipOptionsPage(QWidget* parent) : QWidget(parent)
{
    constexpr int kCommentLength = 250;
    constexpr int kConfirmText = 467; // "Password again"
    auto* layout = pageLayout(this);
    layout->addWidget(makeExplanation(pageIcon("package-x-generic", QStyle::SP_DialogSaveButton),
                                      text(166), this));
    auto* passwordRow = new QHBoxLayout;
    passwordBox = new QLineEdit(this);
    passwordBox->setObjectName(QStringLiteral("passwordBox"));
    passwordBox->setEchoMode(QLineEdit::Password);
    setAccessibleCaption(passwordBox, text(306));
    // A password typed here must not reach a core dump.
    connect(passwordBox, &QLineEdit::textEdited, this, [] { keepSecretsOutOfDumps(); });
    showPassword = new QToolButton(this);
    showPassword->setObjectName(QStringLiteral("showPassword"));
    showPassword->setText(editorText(EditorText::ShowPassword));
    showPassword->setToolTip(editorText(EditorText::ShowPasswordTip));
    setAccessibleCaption(showPassword, editorText(EditorText::ShowPassword));
    // Shown only while the button is held, and masked again on release.
    connect(showPassword, &QToolButton::pressed, this, [this] {
        passwordBox->setEchoMode(QLineEdit::Normal);
        confirmBox->setEchoMode(QLineEdit::Normal);
    });
    connect(showPassword, &QToolButton::released, this, [this] {
        passwordBox->setEchoMode(QLineEdit::Password);
        confirmBox->setEchoMode(QLineEdit::Password);
    });
    confirmBox = new QLineEdit(this);
    confirmBox->setObjectName(QStringLiteral("confirmBox"));
    confirmBox->setEchoMode(QLineEdit::Password);
    // The same numbered text serves as the placeholder and the accessible name.
    confirmBox->setPlaceholderText(text(kConfirmText));
    setAccessibleCaption(confirmBox, text(kConfirmText));
    connect(confirmBox, &QLineEdit::textEdited, this, [] { keepSecretsOutOfDumps(); });
    passwordRow->addWidget(passwordBox, 1);
    passwordRow->addWidget(showPassword);
    layout->addLayout(passwordRow);
    layout->addWidget(confirmBox);
    layout->addSpacing(layout->spacing() * 2);

    layout->addWidget(makeExplanation(QIcon(), text(194), this));
    auto* levels = new QGridLayout;
    // Comments are cut to kCommentLength (250) characters.
    commentBox = new CommentBox(kCommentLength, this);
    commentBox->setObjectName(QStringLiteral("commentBox"));
    setAccessibleCaption(commentBox, text(194));
    levelSlider = new QSlider(Qt::Vertical, this);
    levelSlider->setObjectName(QStringLiteral("levelSlider"));
    // Four levels, 0 to 3, one per label below; a page step of 1 moves one level at a time.
    levelSlider->setRange(0, 3);
    levelSlider->setPageStep(1);
    levelSlider->setTickPosition(QSlider::TicksRight);
    // Set before valueChanged is connected, so no label is bold until FrmBackUp's constructor
    // calls updateLevelLabels after loading the job.
    levelSlider->setValue(2);
    // The lowest level at the top, as the labels read.
    levelSlider->setInvertedAppearance(true);
    levelSlider->setInvertedControls(true);
    setAccessibleCaption(levelSlider, text(194));
    // The comment box and the slider span the four label rows, so each label sits beside its
    // slider position.
    levels->addWidget(commentBox, 0, 0, 4, 1);
    levels->addWidget(levelSlider, 0, 1, 4, 1);
    for (int level = 0; level < 4; ++level) {
        // Level n takes text 226 + n, so the four texts must stay consecutive.
        levelLabels[level] = new QLabel(text(226 + level), this);
        levels->addWidget(levelLabels[level], level, 2);
    }
    // Column 0 takes the spare width, which widens the comment box and not the labels.
    levels->setColumnStretch(0, 1);
    layout->addLayout(levels, 1);
    connect(levelSlider, &QSlider::valueChanged, this, &ZipOptionsPage::updateLevelLabels);
}

void ZipOptionsPage::updateLevelLabels()
{
    // With the slider at 2 the third label becomes bold and the other three regular; the same font
    // is taken and set back, changing only its weight.
    for (int level = 0; level < 4; ++level) {
        QFont font = levelLabels[level]->font();
        font.setBold(level == levelSlider->value());
        levelLabels[level]->setFont(font);
    }
}

SchedulePage::SchedulePage(QWidget* parent) : QWidget(parent)
{
    auto* layout = pageLayout(this);
    layout->addWidget(
        makeExplanation(pageIcon("x-office-calendar", "schedule.svg"), text(168), this));
    startList = makeList({169, 170}, text(168), this);
    startList->setObjectName(QStringLiteral("startList"));
    // Index 1 is the start that updateVisibility treats as automatic, so the schedule group shows
    // by default.
    startList->setCurrentIndex(1);
    layout->addWidget(startList);

    scheduleGroup = new QWidget(this);
    scheduleGroup->setObjectName(QStringLiteral("scheduleGroup"));
    auto* group = new QGridLayout(scheduleGroup);
    group->setContentsMargins(0, 0, 0, 0);
    // The heading spans all three columns above the weekday column and the time and interval
    // controls.
    group->addWidget(makeWrappedLabel(text(171), scheduleGroup), 0, 0, 1, 3);
    for (int day = 0; day < 7; ++day) {
        weekdays[day] = new QCheckBox(text(178 + day), scheduleGroup);
        setAccessibleCaption(weekdays[day], text(178 + day));
        // Days 0 and 6, Sunday and Saturday by the header's order, are shown in bold.
        if (day == 0 || day == 6) {
            QFont bold = weekdays[day]->font();
            bold.setBold(true);
            weekdays[day]->setFont(bold);
        }
        // Row day + 1 keeps row 0 for the heading.
        group->addWidget(weekdays[day], day + 1, 0);
    }
    byTime = new QRadioButton(text(177), scheduleGroup);
    byTime->setObjectName(QStringLiteral("byTime"));
    setAccessibleCaption(byTime, text(177));
    timeBox = new QLineEdit(QString::fromLatin1(kDefaultTimeText), scheduleGroup);
    timeBox->setObjectName(QStringLiteral("timeBox"));
    // The width fits the sample "00:000" plus 16 pixels, a little more than the five characters
    // allowed.
    timeBox->setMaxLength(5);
    timeBox->setMaximumWidth(timeBox->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) +
                             16);
    setAccessibleCaption(timeBox, text(132));
    byInterval = new QRadioButton(text(176), scheduleGroup);
    byInterval->setObjectName(QStringLiteral("byInterval"));
    setAccessibleCaption(byInterval, text(176));
    intervalList = makeList({172, 173, 174, 175}, text(176), scheduleGroup);
    intervalList->setObjectName(QStringLiteral("intervalList"));
    // The group makes the two radio buttons exclusive, so exactly one of them is checked, starting
    // with byTime.
    auto* choice = new QButtonGroup(this);
    choice->addButton(byTime);
    choice->addButton(byInterval);
    byTime->setChecked(true);
    // Hidden controls keep their space. Switching between time and interval, or hiding the whole
    // group, then does not move the rest of the page, and the size FrmBackUp::fitAllPages measured
    // stays right.
    for (QWidget* keepsPlace :
         {static_cast<QWidget*>(timeBox), static_cast<QWidget*>(intervalList), scheduleGroup}) {
        QSizePolicy policy = keepsPlace->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        keepsPlace->setSizePolicy(policy);
    }
    group->addWidget(byTime, 1, 1);
    group->addWidget(timeBox, 1, 2, Qt::AlignLeft);
    group->addWidget(byInterval, 2, 1);
    group->addWidget(intervalList, 2, 2);
    group->setColumnStretch(0, 1);
    group->setColumnStretch(2, 1);
    // Column 0 has at least twice the spacing, so the radio buttons stay clear of the weekday
    // boxes.
    group->setColumnMinimumWidth(0, group->spacing() * 2);
    layout->addSpacing(layout->spacing() * 2);
    layout->addWidget(scheduleGroup);
    layout->addStretch(1);

    connect(startList, &QComboBox::currentIndexChanged, this, &SchedulePage::updateVisibility);
    // In an exclusive pair, byTime toggles whichever button the user picks, so this one connection
    // covers both.
    connect(byTime, &QRadioButton::toggled, this, &SchedulePage::updateVisibility);
    updateVisibility();
}

void SchedulePage::updateVisibility()
{
    // A manual start at index 0 hides the group, but its retained size keeps the page's height.
    scheduleGroup->setVisible(startList->currentIndex() == 1);
    timeBox->setVisible(byTime->isChecked());
    intervalList->setVisible(!byTime->isChecked());
}

AdvancedPage::AdvancedPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = pageLayout(this);
    layout->addWidget(makeExplanation(pageIcon("text-x-generic", QStyle::SP_FileDialogContentsView),
                                      text(186), this));
    auto* levels = new QHBoxLayout;
    auto* levelGroup = new QButtonGroup(this);
    // The object names follow logLevels' order: full, alerts only, none.
    const std::array<const char*, 3> names{"logFull", "logAlerts", "logNone"};
    for (int i = 0; i < 3; ++i) {
        logLevels[i] = new QRadioButton(text(187 + i), this);
        logLevels[i]->setObjectName(QString::fromLatin1(names[i]));
        setAccessibleCaption(logLevels[i], text(187 + i));
        levelGroup->addButton(logLevels[i]);
        levels->addWidget(logLevels[i]);
    }
    levels->addStretch(1);
    // Alerts only is the default level, and FrmBackUp focuses this button first on the page.
    logLevels[1]->setChecked(true);
    layout->addLayout(levels);
    layout->addSpacing(layout->spacing() * 2);

    layout->addWidget(
        makeExplanation(pageIcon("system-shutdown", QStyle::SP_BrowserStop), text(190), this));
    shutdownList = makeList({191, 192}, text(190), this);
    shutdownList->setObjectName(QStringLiteral("shutdownList"));
    layout->addWidget(shutdownList);
    layout->addSpacing(layout->spacing() * 2);

    layout->addWidget(makeExplanation(pageIcon("document-open-recent", QStyle::SP_BrowserReload),
                                      text(295), this));
    versionList = makeList({296, 297, 298}, text(295), this);
    versionList->setObjectName(QStringLiteral("versionList"));
    layout->addWidget(versionList);
    layout->addStretch(1);
}

} // namespace mirtavel::gui
