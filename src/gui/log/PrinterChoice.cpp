/*
 * Creates a high-resolution printer for the system print dialog to set up; when the dialog is
 * cancelled, the printer is dropped and nothing is returned.
 */
#include "gui/log/PrinterChoice.h"

#include <QPrintDialog>
#include <QPrinter>

namespace mirtavel::gui {

std::unique_ptr<QPrinter> SystemPrinterChoice::choose(QWidget* parent)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace mirtavel::gui
