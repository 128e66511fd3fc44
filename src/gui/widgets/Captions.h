#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace mirtavel::gui {

// Text N of the language in force, or an empty text when it has none.
QString text(int number);

// The program title, which message boxes carry.
QString programTitle();

// A caption as a screen reader says it: access-key marks removed.
QString plainCaption(const QString& caption);

// Sets a button's caption and its accessible name from text N.
void setCaption(QAbstractButton* button, int number);
// Names an input after text N (or a given text), for screen readers and tests.
void setAccessibleCaption(QWidget* widget, const QString& caption);

} // namespace mirtavel::gui
