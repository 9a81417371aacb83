#include "article_repo.h"

#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;

QCoro::Task<QList<ArticleModel>> ArticleRepo::getAllArticle() const {
    NodeSpec spec;
    spec.node = QStringLiteral("Articles");
    spec.status = NodeSpec::Status::Require200;
    spec.nullIsFailure = true;
    spec.keepKey = true;
    spec.onFailure = NodeSpec::OnFailure::Caught;
    return repository::readNode<ArticleModel>(spec);
}

ArticleRepo& articleRepo() {
    static ArticleRepo repo;
    return repo;
}

} // namespace tindrel
