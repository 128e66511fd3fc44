/*
 * Builds the about dialog, whose size is fixed by its layout. The picture and texts sit on top,
 * then a sunken line, then the notice beside the OK and System Info buttons. The texts come from
 * numbered texts through text(). Each click on System Info gathers facts from the job files again
 * and shows them in a modal SystemInfoWindow. The dialog keeps a reference to the JobFiles it was
 * given, so they must outlive it.
 */
#include "gui/about/AboutBox.h"

#include "gui/about/SystemInfoWindow.h"
#include "gui/about/SystemReport.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Icons.h"
#include "gui/widgets/WindowTexts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {

// The plain-text format keeps a "<" in a text from being read as markup; the accessible name
// repeats the text for screen readers.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

// A sunken horizontal line, one pixel wide with no mid line, that parts the top from the notice.
QFrame* doubleLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setMidLineWidth(0);
    return line;
}

// "Version 4.00": the Portuguese word comes without the blank the English one has.
QString versionLine()
{
    // A blank is added only to a non-empty word that lacks one, so a word already ending in a
    // blank is not doubled before "4.00".
    QString word = text(122);
    if (!word.isEmpty() && !word.endsWith(QLatin1Char(' ')))
        word += QLatin1Char(' ');
    return word +
           aboutVersion(MIRTAVEL_VERSION_MAJOR, MIRTAVEL_VERSION_MINOR, MIRTAVEL_VERSION_PATCH);
}

} // namespace

QString aboutVersion(int major, int minor, int revision)
{
    // Minor and revision are joined as digits: 4, 0, 0 gives "4.00", and 4, 1, 12 gives "4.112".
    return QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(revision);
}

// These flags leave only a title and a close button, with no minimize or maximize.
AboutBox::AboutBox(const JobFiles& jobs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_jobs(jobs), m_title(new QLabel(text(123), this)),
      m_version(new QLabel(versionLine(), this)), m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_sysInfo(new QPushButton(text(417), this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(text(121));
    setWindowIcon(Icons::program());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setPixmap(Icons::program().pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setAccessibleName(text(123));

    QFont titleFont = m_title->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setAccessibleName(m_title->text());
    QFont versionFont = m_version->font();
    versionFont.setBold(true);
    m_version->setFont(versionFont);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setAccessibleName(m_version->text());
    QLabel* description = wrapped(text(124), this);
    description->setObjectName(QStringLiteral("lblDescription"));
    QLabel* disclaimer = wrapped(text(125), this);
    disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    // A minimum width of about 50 average characters keeps the wrapped notice from shrinking to a
    // narrow column in the fixed-size layout.
    disclaimer->setMinimumWidth(disclaimer->fontMetrics().averageCharWidth() * 50);

    // As the default button, OK accepts the dialog when Enter is pressed.
    m_ok->setDefault(true);
    m_ok->setAccessibleName(QStringLiteral("OK"));
    m_sysInfo->setAccessibleName(withoutMnemonic(m_sysInfo->text()));

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_version);
    texts->addWidget(description);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_sysInfo);
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(disclaimer, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(doubleLine(this));
    layout->addLayout(bottom);
    // SetFixedSize gives the dialog its layout's size hint and keeps the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The facts are gathered again at each click, reading every job file. The window lives on the
    // stack and is destroyed when exec returns.
    connect(m_sysInfo, &QPushButton::clicked, this, [this] {
        SystemInfoWindow info(systemReport(gatherSystemFacts(m_jobs)), this);
        info.exec();
    });
}

QString AboutBox::titleText() const
{
    return m_title->text();
}

QString AboutBox::versionText() const
{
    return m_version->text();
}

} // namespace mirtavel::gui
