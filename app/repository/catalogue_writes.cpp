#include "catalogue_writes.h"

#include "core/http/db_paths.h"
#include "core/session.h"

#include <QSet>

namespace tindrel::CatalogueWrites {

namespace {

QByteArray body(const Json& json) { return QByteArray::fromStdString(json.dump()); }

QUrl node(const char* name) { return DbPath::shop(QStringList{QString::fromLatin1(name)}); }

QUrl entry(const char* name, const QString& key)
{
    if (!isValidKey(key))
        throw InvalidPathError(QStringLiteral("clé invalide"));
    return DbPath::shop(QStringList{QString::fromLatin1(name), key});
}

QSet<QString>& generalPosted()
{
    static QSet<QString> shops;
    return shops;
}

} // namespace

QCoro::Task<HttpResponse> postProduct(ProductModel product)
{
    const QUrl url = node("Products");
    const QByteArray payload = body(product.toJson());
    co_return co_await CloudRequest::post(url, payload);
}

QCoro::Task<HttpResponse> patchProduct(QString key, Json fields)
{
    const QUrl url = entry("Products", key);
    const QByteArray payload = body(fields);
    co_return co_await CloudRequest::patch(url, payload);
}

QCoro::Task<HttpResponse> deleteProduct(QString key)
{
    const QUrl url = entry("Products", key);
    co_return co_await CloudRequest::del(url);
}

QCoro::Task<HttpResponse> postCategory(CategoryModel category)
{
    const QUrl url = node("Categories");
    const QByteArray payload = body(category.toJson());
    co_return co_await CloudRequest::post(url, payload);
}

QCoro::Task<HttpResponse> patchCategory(QString key, Json fields)
{
    const QUrl url = entry("Categories", key);
    const QByteArray payload = body(fields);
    co_return co_await CloudRequest::patch(url, payload);
}

QCoro::Task<HttpResponse> deleteCategory(QString key)
{
    const QUrl url = entry("Categories", key);
    co_return co_await CloudRequest::del(url);
}

QCoro::Task<HttpResponse> postBrand(BrandsModel brand)
{
    const QUrl url = node("Brands");
    const QByteArray payload = body(brand.toJson());
    co_return co_await CloudRequest::post(url, payload);
}

QCoro::Task<HttpResponse> postUnit(UnitModel unit)
{
    const QUrl url = node("Units");
    const QByteArray payload = body(unit.toJson());
    co_return co_await CloudRequest::post(url, payload);
}

QCoro::Task<bool> postGeneralCategoryIfNone()
{
    const QString shop = session().userKey;
    if (shop.isEmpty() || generalPosted().contains(shop))
        co_return false;
    // Claimed before the first await, so a second empty list seen meanwhile posts nothing.
    generalPosted().insert(shop);
    try {
        const QUrl url = node("Categories");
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
        const HttpResponse posted = co_await postCategory(general);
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

void resetGeneralCategoryGuard() { generalPosted().clear(); }

} // namespace tindrel::CatalogueWrites
