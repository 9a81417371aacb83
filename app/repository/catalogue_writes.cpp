#include "catalogue_writes.h"

#include "core/http/db_paths.h"
#include "core/session.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"

#include <QSet>

namespace tindrel::CatalogueWrites {

namespace {

QStringList entry(const char* node, const QString& key) {
    return {QString::fromLatin1(node), key};
}
QStringList node(const char* name) {
    return {QString::fromLatin1(name)};
}

// The record under its own key, chosen now when the caller has none yet.
QCoro::Task<WriteResult> create(const char* name, QString key, Json record) {
    if (key.isEmpty())
        key = ExactWrites::newKey();
    return ExactWrites::create(node(name), key, std::move(record));
}

QSet<QString>& generalPosted() {
    static QSet<QString> shops;
    return shops;
}

} // namespace

QCoro::Task<WriteResult> postProduct(ProductModel product, QString key) {
    return create("Products", std::move(key), product.toJson());
}
QCoro::Task<WriteResult> patchProduct(QString key, Json fields) {
    return DatabaseWrite::patch(DatabaseWrite::Base::Shop, entry("Products", key), std::move(fields));
}
QCoro::Task<WriteResult> deleteProduct(QString key) {
    return DatabaseWrite::remove(DatabaseWrite::Base::Shop, entry("Products", key));
}

QCoro::Task<WriteResult> patchProductsCategory(QStringList keys, QString category) {
    for (const QString& key : keys) {
        Json fields = Json::object();
        fields["productCategory"] = category.toStdString();
        QCoro::Task<WriteResult> write = patchProduct(key, fields);
        const WriteResult written = co_await std::move(write);
        if (!written.ok())
            co_return written;
    }
    co_return WriteResult::written();
}

QCoro::Task<WriteResult> postCategory(CategoryModel category, QString key) {
    return create("Categories", std::move(key), category.toJson());
}
QCoro::Task<WriteResult> patchCategory(QString key, Json fields) {
    return DatabaseWrite::patch(DatabaseWrite::Base::Shop, entry("Categories", key), std::move(fields));
}
QCoro::Task<WriteResult> deleteCategory(QString key) {
    return DatabaseWrite::remove(DatabaseWrite::Base::Shop, entry("Categories", key));
}

QCoro::Task<WriteResult> postBrand(BrandsModel brand, QString key) {
    return create("Brands", std::move(key), brand.toJson());
}
QCoro::Task<WriteResult> postUnit(UnitModel unit, QString key) {
    return create("Units", std::move(key), unit.toJson());
}

QCoro::Task<bool> postGeneralCategoryIfNone() {
    const QString shop = session().userKey;
    if (shop.isEmpty() || generalPosted().contains(shop))
        co_return false;
    // Claimed before the first await, so a second empty list seen meanwhile posts nothing.
    generalPosted().insert(shop);
    try {
        const QUrl url = DbPath::shop(node("Categories"));
        const HttpResponse read = co_await CloudRequest::get(url);
        bool empty = false;
        if (read.status == 200) {
            const std::optional<Json> json = parseJson(QByteArrayView(read.body));
            empty = json && (json->is_null() || (json->is_object() && json->empty()));
        }
        if (!empty) {
            // Unreadable: let a later opening try again. Not empty: nothing to do, ever.
            if (read.status != 200)
                generalPosted().remove(shop);
            co_return false;
        }
        CategoryModel general;
        general.categoryName = QStringLiteral("General");
        const WriteResult posted = co_await postCategory(general);
        if (!posted.ok()) {
            generalPosted().remove(shop);
            co_return false;
        }
        co_return true;
    } catch (const std::exception&) {
        generalPosted().remove(shop);
        co_return false;
    }
}

void resetGeneralCategoryGuard() {
    generalPosted().clear();
}

} // namespace tindrel::CatalogueWrites
