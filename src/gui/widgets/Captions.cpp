/*
 * Looks up texts and gives widgets accessible names made from their captions with the access-key
 * marks taken out.
 */
#include "gui/widgets/Captions.h"

#include "core/text/Texts.h"

#include <QAbstractButton>

namespace mirtavel::gui {

QString text(int number)
{
    return textOrEmpty(number);
}

QString programTitle()
{
    return text(123);
}

// An ampersand drops and the next character is kept as is; e.g. "&Save &&Exit " gives "Save
// &Exit". A lone ampersand at the end is kept.
QString plainCaption(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // "&&" stands for one "&"
        plain += caption.at(i);
    }
    return plain.trimmed();
}

void setCaption(QAbstractButton* button, int number)
{
    const QString caption = text(number);
    button->setText(caption);
    button->setAccessibleName(plainCaption(caption));
}

void setAccessibleCaption(QWidget* widget, const QString& caption)
{
    widget->setAccessibleName(plainCaption(caption));
}

} // namespace mirtavel::gui
