/*
 * Shows a given report in a read-only, fixed-width text box with no line wrapping. Copy puts the
 * box's current text on the clipboard, and Close rejects the dialog.
 */
#include "gui/about/SystemInfoWindow.h"

#include "gui/widgets/Captions.h"
#include "gui/widgets/Icons.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

// These flags give the window a title and a close button only.
SystemInfoWindow::SystemInfoWindow(const QString& report, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_text(new QPlainTextEdit(report, this)), m_copy(new QPushButton(this))
{
    setObjectName(QStringLiteral("SystemInfo"));
    setWindowTitle(text(418));
    setWindowIcon(Icons::program());
    m_text->setReadOnly(true);
    // The fixed font and the absence of wrapping keep each indented line of the report in one row,
    // aligned.
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    setAccessibleCaption(m_text, text(418));
    setCaption(m_copy, 429);
    auto* buttons = new QDialogButtonBox(this);
    // With ActionRole, Copy sits apart from Close in the button box.
    buttons->addButton(m_copy, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    setCaption(close, 222);
    close->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    // Both the Close button and Escape emit rejected, which ends exec with reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(this->report()); });
    const QFontMetrics metrics(m_text->font());
    // The window is about 90 average characters wide and 18 lines high in the fixed font.
    resize(metrics.averageCharWidth() * 90, metrics.height() * 18);
}

QString SystemInfoWindow::report() const
{
    return m_text->toPlainText();
}

} // namespace mirtavel::gui
