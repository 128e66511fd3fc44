/*
 * Shows the first-start language picker: two checkable picture buttons, a bold greeting and OK,
 * with a countdown in the window title advanced by each tick of the injected Ticker. A click makes
 * that language the program-wide default at once and changes the greeting, but only OK writes it
 * to the settings store. When the count is spent the default becomes Portuguese and the dialog is
 * rejected with nothing stored. The ticker is stopped on every way out, in done as well as in the
 * OK and timeout paths.
 */
#include "gui/settings/LanguageDialog.h"

#include "core/settings/LanguageSetting.h"
#include "core/text/Texts.h"
#include "gui/widgets/Icons.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {

// The title text for a number of seconds; e.g. 61 gives "Language / Idioma 61s.".
QString captionFor(int seconds)
{
    return QStringLiteral("Language / Idioma %1s.").arg(seconds);
}

// Checkable, icon above caption, with a minimum size taken from the font: average character width
// × 14 wide and three quarters of that high, so 7-pixel characters give at least 98 × 73.
QToolButton* pictureButton(const QString& caption, const QIcon& icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(48, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(false);
    const int side = button->fontMetrics().averageCharWidth() * 14;
    button->setMinimumSize(side, side * 3 / 4);
    return button;
}

} // namespace

// CustomizeWindowHint with only the title and close hints leaves the title bar without minimize or
// maximize buttons.
LanguageDialog::LanguageDialog(SettingsStore& store, std::unique_ptr<Ticker> ticker,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_store(store), m_ticker(std::move(ticker)), m_greeting(new QLabel(this)),
      m_english(pictureButton(QStringLiteral("English"), Icons::language(true), this)),
      m_portuguese(pictureButton(QString::fromUtf8("Português"), Icons::language(false), this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("FrmGetIdioma"));
    setWindowIcon(Icons::program());
    setWindowTitle(captionFor(kSeconds));

    QFont bold = m_greeting->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    m_greeting->setFont(bold);
    m_greeting->setAlignment(Qt::AlignCenter);
    m_ok->setDefault(true);
    m_ok->setAccessibleName(QStringLiteral("OK"));

    // Exclusive, so checking one language button unchecks the other.
    auto* options = new QButtonGroup(this);
    options->setExclusive(true);
    options->addButton(m_english);
    options->addButton(m_portuguese);

    auto* choices = new QHBoxLayout;
    choices->addStretch();
    choices->addWidget(m_english);
    choices->addWidget(m_portuguese);
    choices->addStretch();
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_greeting);
    layout->addLayout(choices);
    layout->addWidget(line);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_english, &QToolButton::clicked, this, [this] { choose(kEnglish); });
    connect(m_portuguese, &QToolButton::clicked, this, [this] { choose(kPortuguese); });
    connect(m_ok, &QPushButton::clicked, this, &LanguageDialog::onOk);
    connect(m_ticker.get(), &Ticker::ticked, this, &LanguageDialog::onTick);

    // English is checked and made the program-wide language from the start, so it holds until the
    // user picks or the time runs out.
    m_english->setChecked(true);
    choose(kEnglish);
    // Started only after the ticked signal is connected, so no tick is missed.
    m_ticker->start();
}

QString LanguageDialog::greeting() const
{
    return m_greeting->text();
}

// Any offset other than kPortuguese gets the English greeting; the language is set for the program
// at once but not stored here.
void LanguageDialog::choose(std::int16_t offset)
{
    setDefaultLang(offset);
    m_greeting->setText(offset == kPortuguese ? QStringLiteral("Bem vindo !")
                                              : QStringLiteral("Welcome !"));
    m_greeting->setAccessibleName(m_greeting->text());
}

void LanguageDialog::onTick()
{
    // From 61 each tick takes one off and shows it, down to a title of 0s; the tick after that,
    // the 62nd, ends the dialog.
    if (m_secondsLeft == 0) {
        // Out of time: Portuguese, whatever was selected, and nothing stored.
        setDefaultLang(kPortuguese);
        m_ticker->stop();
        reject();
        return;
    }
    --m_secondsLeft;
    setWindowTitle(captionFor(m_secondsLeft));
}

// Every close, by OK, timeout, Escape or the close button, passes through here.
void LanguageDialog::done(int result)
{
    // Closed by any means: no later tick may change the language.
    m_ticker->stop();
    QDialog::done(result);
}

// Stores whichever language was last made the default, the checked button's.
void LanguageDialog::onOk()
{
    m_ticker->stop();
    storeLanguage(m_store, defaultLang());
    accept();
}

} // namespace mirtavel::gui
