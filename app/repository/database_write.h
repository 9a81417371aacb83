#pragma once

// The plain writes of the repository layer, and the plain read of one value:
// one request through the cloud request helper, its answer read as a WriteResult. Nothing is thrown and
// nothing is shown: no answer is NoAnswer, a path segment the database would
// refuse is BadInput, any answer outside 2xx is Refused.

#include "core/util/json.h"
#include "core/write_result.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tindrel::DatabaseWrite {

// Where a write goes: under the signed-in shop's node, or from the database root.
enum class Base { Shop, Root };

// POST a new entry under `path`; the key the database chose is the result's key.
QCoro::Task<WriteResult> post(Base base, QStringList path, Json value);
QCoro::Task<WriteResult> patch(Base base, QStringList path, Json fields);
QCoro::Task<WriteResult> remove(Base base, QStringList path);

// What a GET of one stored value gave. An answer that is neither an object nor
// null (nothing stored there) is Refused with its status: as good as none.
struct ValueRead {
    WriteResult result;
    Json value; // an object, or null
};
QCoro::Task<ValueRead> read(Base base, QStringList path);

} // namespace tindrel::DatabaseWrite
