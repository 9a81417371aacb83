#pragma once

#include "model/product_models.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The article catalogue, node "Articles".
class ArticleRepo {
public:
    // Status 200 only; keys kept; a failure ends with the records read so far.
    QCoro::Task<QList<ArticleModel>> getAllArticle() const;
};

ArticleRepo& articleRepo();

} // namespace tindrel
