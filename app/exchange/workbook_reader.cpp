#include "exchange/workbook_reader.h"

#include "core/util/numbers.h"
#include "shell/extras/extras.h"

namespace tindrel {

WorkbookCell WorkbookCell::fromText(const QString& text) {
    WorkbookCell cell;
    cell.kind = Kind::Text;
    cell.text = text;
    return cell;
}

WorkbookCell WorkbookCell::fromNumber(double number) {
    WorkbookCell cell;
    cell.kind = Kind::Number;
    cell.number = number;
    return cell;
}

QString WorkbookCell::toString() const {
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text;
    case Kind::Number:
        return plainNumberText(number);
    }
    return {};
}

WorkbookCell WorkbookSheet::cell(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size())
        return {};
    return rows.at(row).at(column);
}

const WorkbookSheet* Workbook::sheet(const QString& name) const {
    for (const WorkbookSheet& s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

Workbook readWorkbook(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options) {
    return extras::module().readWorkbook(bytes, fileName, options);
}

Workbook readWorkbookFile(const QString& path, const WorkbookReadOptions& options) {
    return extras::module().readWorkbookFile(path, options);
}

} // namespace tindrel
