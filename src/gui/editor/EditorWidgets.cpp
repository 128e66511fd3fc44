/*
 * Makes the editor's shared pieces of interface: page banners, word-wrapped labels, icon-and-text
 * explanation rows and icons for standard pictures and source kinds.
 */
#include "gui/editor/EditorWidgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace mirtavel::gui {

QLabel* makeBanner(const QString& title, qreal pointSize, QWidget* parent)
{
    auto* banner = new QLabel(title, parent);
    banner->setAlignment(Qt::AlignCenter);
    banner->setFrameShape(QFrame::Box);
    banner->setMargin(6);
    banner->setWordWrap(true);
    QFont font = banner->font();
    font.setPointSizeF(pointSize);
    font.setBold(true);
    banner->setFont(font);
    // Wraps only when the title would not fit on a screen's width anyway.
    const int titleWidth = QFontMetrics(font).horizontalAdvance(title.trimmed());
    // The minimum width is the title's width plus eight margins, capped at 640. A 300-pixel title
    // with margin 6 gives 348, and a 700-pixel title gets 640 and wraps.
    banner->setMinimumWidth(std::min(titleWidth + 8 * banner->margin(), 640));
    QPalette colours = banner->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    banner->setPalette(colours);
    // Without automatic fill the Window colour set above would not be painted behind the text.
    banner->setAutoFillBackground(true);
    banner->setAccessibleName(title.trimmed());
    return banner;
}

QLabel* makeWrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so a "<" in a translation or a path is shown as written and not read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* makeExplanation(const QIcon& icon, const QString& explanation, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null icon adds no picture label, so the text starts at the row's left edge.
    if (!icon.isNull()) {
        auto* picture = new QLabel(row);
        const int side = picture->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        QPixmap pixmap = icon.pixmap(side, side);
        // Some pictures of the built-in style exist only at a smaller size.
        if (pixmap.width() < side)
            pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture->setPixmap(pixmap);
        picture->setAlignment(Qt::AlignTop);
        // The picture has an empty accessible name, so screen readers read only the explanation
        // beside it.
        picture->setAccessibleName(QString());
        layout->addWidget(picture);
    }
    layout->addWidget(makeWrappedLabel(explanation, row), 1);
    return row;
}

QIcon standardIcon(QStyle::StandardPixmap picture)
{
    return QApplication::style()->standardIcon(picture);
}

QIcon kindIcon(const QString& kind)
{
    if (kind == QLatin1String("folder"))
        return QIcon::fromTheme(QStringLiteral("folder"), standardIcon(QStyle::SP_DirIcon));
    if (kind == QLatin1String("file"))
        return QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                standardIcon(QStyle::SP_FileIcon));
    if (kind == QLatin1String("ext"))
        return standardIcon(QStyle::SP_FileDialogContentsView);
    // Any kind other than the three named gets the question-mark picture.
    return standardIcon(QStyle::SP_MessageBoxQuestion);
}

} // namespace mirtavel::gui
