#pragma once

#include <memory>

class QPrinter;
class QWidget;

namespace mirtavel::gui {

// Where a printout goes: the system's print dialog in the program, a PDF file
// in tests.
class PrinterChoice
{
public:
    virtual ~PrinterChoice() = default;
    // A printer ready to print on, or nothing when the user cancelled.
    virtual std::unique_ptr<QPrinter> choose(QWidget* parent) = 0;
};

// The default printer, offered in the system's print dialog.
class SystemPrinterChoice final : public PrinterChoice
{
public:
    std::unique_ptr<QPrinter> choose(QWidget* parent) override;
};

} // namespace mirtavel::gui
