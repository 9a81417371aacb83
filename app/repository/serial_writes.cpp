#include "repository/serial_writes.h"

#include "core/http/db_paths.h"
#include "model/serial_picking.h"
#include "repository/exact_writes.h"

namespace tindrel::SerialWrites {

namespace {

// Built outside the coroutine: GCC 12 mishandles an initializer list inside a co_await expression.
QStringList productPath(const QString& productKey) {
    QStringList path(QStringLiteral("Products"));
    path.append(productKey);
    return path;
}

} // namespace

QCoro::Task<WriteResult> moveSerials(QString productKey, QStringList taken, QStringList returned, QString changeId) {
    if (taken.isEmpty() && returned.isEmpty())
        co_return WriteResult::written(200, productKey);
    if (!isValidKey(productKey))
        co_return WriteResult::badInput();
    ExactWrites::Compute compute = [taken, returned](const Json& current) -> std::optional<ExactWrites::Step> {
        // A stored value that is no list holds no number to keep.
        Json next = serialsMoved(current.is_array() ? current : Json(), taken, returned);
        const Json count(std::int64_t(next.size()));
        return ExactWrites::Step{std::move(next), count};
    };
    const QStringList path = productPath(productKey);
    const ExactWrites::ChangeResult r = co_await ExactWrites::change(path, QStringLiteral("serialNumber"),
                                                                     std::move(changeId), std::move(compute), true);
    co_return r.result;
}

} // namespace tindrel::SerialWrites
