#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

// A legacy .xls written by hand: one BIFF8 "Workbook" stream with one sheet, in
// a compound file. Rows are read top to bottom, cells left to right, and each
// cell becomes the record its value asks for:
//   QString     a shared string in UTF-16 form
//   QByteArray  a shared string in 8-bit form
//   int         an RK integer
//   double      a number
//   QVariant()  no cell at all
QByteArray legacyXls(const QString& sheetName, const QList<QVariantList>& rows);
