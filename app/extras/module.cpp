// The extras module's entry point, looked up by name when App first needs it.
#include "exchange/workbook_reader.h"
#include "exchange/xlsx_writer.h"
#include "extras/extras_module.h"

extern "C" Q_DECL_EXPORT const tindrel::extras::Module* tindrelExtrasModule() {
    using namespace tindrel::extras;
    static const Module module{kModuleVersion,      &readWorkbook, &readWorkbookFile, &writeXlsx,
                               &evaluateExpression, &animation,    &pdfPages,         &salesChart};
    return &module;
}
