#pragma once

#include <QIcon>
#include <QStyle>

class QLabel;
class QWidget;

namespace mirtavel::gui {

// A page's title: bordered, centred, bold, in the tooltip colours.
QLabel* makeBanner(const QString& title, qreal pointSize, QWidget* parent);

// An explanation text beside an icon of a message box's size; a null icon
// leaves no room for one.
QWidget* makeExplanation(const QIcon& icon, const QString& explanation, QWidget* parent);

// A word-wrapped label for the text of an explanation.
QLabel* makeWrappedLabel(const QString& text, QWidget* parent);

// The icon of a standard picture of the style in use.
QIcon standardIcon(QStyle::StandardPixmap picture);

// The small icon of a source kind: "folder", "file", "ext"; another kind gets a
// question mark.
QIcon kindIcon(const QString& kind);

} // namespace mirtavel::gui
