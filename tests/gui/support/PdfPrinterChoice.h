#pragma once

#include "gui/log/PrinterChoice.h"

#include <QPrinter>
#include <QString>

// Prints into a PDF file instead of asking for a printer; counts the asks.
class PdfPrinterChoice final : public mirtavel::gui::PrinterChoice
{
public:
    explicit PdfPrinterChoice(QString path) : m_path(std::move(path)) {}

    int asked = 0;
    bool cancel = false;

    std::unique_ptr<QPrinter> choose(QWidget*) override
    {
        ++asked;
        if (cancel)
            return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_path);
        return printer;
    }

private:
    QString m_path;
};
