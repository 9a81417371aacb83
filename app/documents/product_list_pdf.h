#pragma once

// The product list with stock values: 15 products a page on US legal paper,
// under the shop's name and the moment it was printed.

#include "documents/pdf_layout.h"
#include "model/product_models.h"
#include "model/shop_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

inline constexpr int kProductListRowsPerPage = 15;

// The cells of one row: position (from 1), code, name, category, stock as
// stored, then the sale price, the purchase value and the sale value in the
// money text ("15 000 XOF"). The values are computed in decimals from the stock
// and prices read as the forms accept them (0 when a text does not read).
QStringList productListCells(int position, const ProductModel& product);

// Header line: shop name, " - ", the date written out in French, ", ", the time.
QString productListHeader(const PersonalInformationModel& profile, const QDateTime& moment);

// The whole document, stamped with the clock's current moment.
PdfResult productListPdf(const QList<ProductModel>& products, const PersonalInformationModel& profile);

} // namespace tindrel
