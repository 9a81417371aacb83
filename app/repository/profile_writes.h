#pragma once

// The writes of the shop profile ("Personal Information" of the shop's node)
// and of the shop's entry in the shared seller registry. Each returns a
// WriteResult and shows nothing.

#include "core/util/json.h"
#include "core/write_result.h"
#include "model/shop_models.h"

#include <qcoro/qcorotask.h>

namespace tindrel::ProfileWrites {

// Writes the given fields of the profile and leaves the others as stored.
QCoro::Task<WriteResult> patchProfile(Json fields);
// The first profile of a shop: as patchProfile, but the invoice counters and the
// cash balance (with its opening balance) already stored are kept, so a set-up
// saved again over a shop that has sold never reuses an invoice number nor
// resets the drawer.
QCoro::Task<WriteResult> patchNewProfile(Json fields);
// A new entry in "Admin Panel/Seller List", stored under `key` (chosen before the
// first press of a save and kept until it succeeds), once however many attempts
// and presses it takes. Nobody may read the registry, and its rule refuses a
// signed-in writer only a key already written: a refusal at our own key, while
// the same token still reads the shop, is our earlier attempt found stored.
QCoro::Task<WriteResult> putSeller(QString key, SellerInfoModel seller);

} // namespace tindrel::ProfileWrites
