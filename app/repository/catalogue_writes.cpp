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

QCoro::Task<WriteResult> postArticle(ProductModel article, QString key) {
    return create("Articles", std::move(key), article.toJson());
}
QCoro::Task<WriteResult> patchArticle(QString key, Json fields) {
    return DatabaseWrite::patch(DatabaseWrite::Base::Shop, entry("Articles", key), std::move(fields));
}
QCoro::Task<WriteResult> deleteArticle(QString key) {
    return DatabaseWrite::remove(DatabaseWrite::Base::Shop, entry("Articles", key));
}

QCoro::Task<WriteResult> patchArticleWithSerials(QString key, Json fields, QStringList added, QStringList removed,
                                                 QString changeId) {
    ExactWrites::RecordCompute merge = [fields, added,
                                        removed](const Json& record) -> std::optional<ExactWrites::Step> {
        QStringList serials;
        if (record.is_object()) {
            const auto stored = record.find("serialNumber");
            if (stored != record.end() && stored->is_array()) {
                for (const Json& item : *stored) {
                    if (item.is_string())
                        serials << QString::fromStdString(item.get<std::string>());
                }
            }
        }
        for (const QString& gone : removed)
            serials.removeOne(gone);
        for (const QString& more : added) {
            if (!serials.contains(more))
                serials << more;
        }
        ExactWrites::Step step;
        Json list = Json::array();
        for (const QString& serial : std::as_const(serials))
            list.push_back(serial.toStdString());
        step.value = std::move(list);
        step.note = Json();
        step.also = fields;
        step.also.erase("serialNumber");
        return step;
    };
    const ExactWrites::ChangeResult changed = co_await ExactWrites::changeRecord(
        entry("Articles", key), QStringLiteral("serialNumber"), std::move(changeId), std::move(merge), true);
    co_return changed.result;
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
