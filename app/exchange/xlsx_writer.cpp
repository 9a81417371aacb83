#include "exchange/xlsx_writer.h"

#include "shell/extras/extras.h"

#include <QSaveFile>

namespace tindrel {

XlsxCell XlsxCell::empty(const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.style = style;
    return cell;
}

XlsxCell XlsxCell::fromText(const QString& text, const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.kind = Kind::Text;
    cell.text = text;
    cell.style = style;
    return cell;
}

XlsxCell XlsxCell::fromInteger(qint64 value, const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.kind = Kind::Integer;
    cell.number = static_cast<double>(value);
    cell.style = style;
    return cell;
}

XlsxCell XlsxCell::fromDecimal(double value, const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.kind = Kind::Decimal;
    cell.number = value;
    cell.style = style;
    return cell;
}

XlsxCell XlsxCell::fromDate(const QDate& date, const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.kind = Kind::Date;
    cell.dateTime = QDateTime(date, QTime(0, 0));
    cell.style = style;
    return cell;
}

XlsxCell XlsxCell::fromDateTime(const QDateTime& dateTime, const XlsxCellStyle& style) {
    XlsxCell cell;
    cell.kind = Kind::DateTime;
    cell.dateTime = dateTime;
    cell.style = style;
    return cell;
}

XlsxSheet& XlsxWorkbook::addSheet(const QString& name) {
    sheets.append(XlsxSheet{name, {}, {}});
    return sheets.last();
}

QByteArray writeXlsx(const XlsxWorkbook& workbook, QString* error) {
    return extras::module().writeXlsx(workbook, error);
}

bool writeXlsxFile(const XlsxWorkbook& workbook, const QString& path, QString* error) {
    QString localError;
    QString& message = error ? *error : localError;
    const QByteArray bytes = writeXlsx(workbook, &message);
    if (bytes.isEmpty())
        return false;
    // QSaveFile replaces the target only once every byte is on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        message = QStringLiteral("Impossible d'enregistrer le fichier « %1 ».").arg(path);
        return false;
    }
    return true;
}

} // namespace tindrel
