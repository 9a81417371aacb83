#include "product_repo.h"

#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;
using repository::readNode;

namespace {

NodeSpec catalogueNode(const char* node, NodeSpec::Status status, bool keepKey) {
    NodeSpec spec;
    spec.node = QString::fromLatin1(node);
    spec.status = status;
    spec.keepKey = keepKey;
    spec.onFailure = NodeSpec::OnFailure::Caught;
    return spec;
}

} // namespace

QCoro::Task<QList<ProductModel>> ProductRepo::getAllProduct(std::shared_ptr<std::exception_ptr> failure) const {
    NodeSpec spec = catalogueNode("Products", NodeSpec::Status::Require200, true);
    spec.nullIsFailure = true;
    spec.caughtFailure = std::move(failure);
    spec.statusLogTag = QStringLiteral("getAllProduct3");
    return readNode<ProductModel>(spec);
}

QCoro::Task<QList<CategoryModel>> ProductRepo::getAllCategory(std::shared_ptr<std::exception_ptr> failure) const {
    NodeSpec spec = catalogueNode("Categories", NodeSpec::Status::Require200, true);
    spec.nullIsFailure = true;
    spec.caughtFailure = std::move(failure);
    return readNode<CategoryModel>(spec);
}

QCoro::Task<QList<BrandsModel>> ProductRepo::getAllBrands() const {
    return readNode<BrandsModel>(catalogueNode("Brands", NodeSpec::Status::Any, false));
}

QCoro::Task<QList<UnitModel>> ProductRepo::getAllUnits() const {
    NodeSpec spec = catalogueNode("Units", NodeSpec::Status::Require200, false);
    spec.nullIsFailure = true;
    return readNode<UnitModel>(spec);
}

ProductRepo& productRepo() {
    static ProductRepo repo;
    return repo;
}

} // namespace tindrel
