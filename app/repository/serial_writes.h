#pragma once

// A product's serial numbers moved by a sale, a cancel or an edit: the numbers
// sold come off the product, those a cancel or an edit gives back return to
// it. One exactly-once change of the product's "serialNumber" under the
// caller's change id, so a retry after a lost answer never takes or returns
// twice, whatever the other tills did meanwhile.

#include "core/write_result.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tindrel::SerialWrites {

// Takes `taken` off the product at `productKey` and appends those of
// `returned` it does not hold. BadInput when the product is gone: it is not
// brought back.
QCoro::Task<WriteResult> moveSerials(QString productKey, QStringList taken, QStringList returned, QString changeId);

} // namespace tindrel::SerialWrites
