/*
 * Declares the functions whose addresses the entry point in module.cpp puts, in this order, into
 * its static Module table. A signature changed here has to keep matching the pointer type at its
 * place in that table.
 */
#pragma once

// The functions the extras module hands to App (shell/extras/extras.h).

#include "shell/extras/extras.h"

namespace tindrel::extras {

Workbook readWorkbook(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options);
Workbook readWorkbookFile(const QString& path, const WorkbookReadOptions& options);
QByteArray writeXlsx(const XlsxWorkbook& workbook, QString* error);
double evaluateExpression(const std::string& expression);
std::unique_ptr<Animation> animation(const QByteArray& json, const std::string& key);
std::unique_ptr<PdfPages> pdfPages(QWidget* parent, std::function<void(PdfPages::Status)> loaded);
QWidget* salesChart(const SalesChartSpec& spec, ChartHover hover);

} // namespace tindrel::extras
